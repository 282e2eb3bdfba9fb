#pragma once
// The receipts of a posted sale: the shop profile that heads them, the printed roll page,
// the WhatsApp text and its hand-off, and the saved receipt image.
#include "core/printing/pdf_roll.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// The values every output of one sale prints, as the success popup holds them.
struct ReceiptData {
    QString noFaktur;
    QList<QVariantMap> lines;              // copies of the cart lines at posting
    std::optional<QVariantMap> customer;   // the table_member row; none for a walk-in sale
    QString namaKasir;                     // full name; printed through SessionHelper::labelStruk
    double grandTotal = 0;
    double bayar = 0;                      // paid, as typed
    double kembalian = 0;                  // paid - total when not negative; not reduced by debt paid
    double bayarUtang = 0;                 // store credit paid off out of the change
    double kasbonBaru = 0;                 // new credit of a credit sale
    double kasbonLalu = 0;                 // the customer's credit before the sale
    int poin = 0;                          // the customer's points after the sale

    double sisaHutang() const { return kasbonLalu - bayarUtang + kasbonBaru; }

    // Change and points worked out the way the popup does when it opens.
    static ReceiptData untukPenjualan(const QString &noFaktur, const QList<QVariantMap> &lines,
                                      const std::optional<QVariantMap> &customer, const QString &namaKasir,
                                      double grandTotal, double bayar, double bayarUtang, double kasbonBaru,
                                      double kasbonLalu);
};

class ReceiptService {
public:
    // The five texts that head every receipt; the defaults when the row or a column is
    // missing or the read fails. Never throws.
    static QVariantMap getProfilTokoLokal();

    // Roll width: 80 mm only for exactly "80", otherwise 57 mm.
    static double lebarKertasMm(const QString &ukuranPrinter);
    static QMarginsF marginStruk() { return QMarginsF(1, 4, 10, 15); } // left, top, right, bottom (mm)

    // The printed receipt's lines, top to bottom (a pure function of its inputs).
    static QList<RollLine> barisStruk(const QVariantMap &profil, const ReceiptData &d, const QDateTime &waktu);
    static RollPage halamanStruk(const QVariantMap &profil, const ReceiptData &d, const QDateTime &waktu);
    // Prints the receipt through DesktopPrintHelper; an error shows "Gagal Cetak".
    static void cetakThermalHybrid(const ReceiptData &d);

    // The WhatsApp receipt text.
    static QString teksStrukWA(const QVariantMap &profil, const ReceiptData &d, const QDateTime &waktu);

    // Asks for the number when the customer has none ("" or "-"), then hands the text on.
    // The prompt answers the confirmed text, or none when it was closed without confirming.
    using PromptNomor = std::function<std::optional<QString>()>;
    static void kirimTeksWAHybrid(const std::optional<QVariantMap> &customer, const QString &text,
                                  const PromptNomor &prompt);
    // Opens the messaging application, then its web page; "Gagal membuka WhatsApp!" when neither opens.
    static void kirimStrukWA(const QString &nomor, const QString &text);
    static QString nomorWA(const QString &nomor);           // digits only, a leading 0 becomes 62
    static QByteArray encodeKomponenUri(const QString &text); // UTF-8, percent-encoded once
    static inline const QString kWebChat = QStringLiteral("https://wa.me/");

    // "Struk_" + the invoice number's file-name-safe characters + ".png".
    static QString namaFileStruk(const QString &noFaktur);
    // Writes the receipt image into the documents folder (replacing the same name) and
    // reports it; returns the path, empty on failure.
    static QString simpanGambarStruk(const QImage &image, const QString &noFaktur);
    static void laporGagalGambar(const QString &error);

    // Numbers as the on-screen receipt and the WhatsApp text write them: 2.0, 1.5.
    static QString angkaPolos(double value);
};
