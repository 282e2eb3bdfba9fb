#pragma once
// "Transaksi Berhasil!": the receipt of the sale just posted, its three outputs (print, image,
// WhatsApp text) and the finish that readies the till for the next customer. Driven by the
// keyboard: arrows move a dashed frame between the actions, Enter runs it, Escape finishes. A
// code of the catalogue typed or scanned and closed by Enter or Tab finishes it too and goes on
// to the till; other typing does nothing.
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/receipt_service.h"
#include "ui/key_router.h"

#include <QColor>
#include <QDialog>
#include <QPainterPath>
#include <functional>

class QPushButton;
class QPainter;

// The selection frame: dashes of `dash` px with gaps of `dash` px along a rounded rectangle,
// each contour starting with a dash.
class DashedRectPainter {
public:
    QColor color = QColor(0, 0, 0, 138); // 54 % black
    qreal strokeWidth = 1.5;
    qreal dash = 4;
    qreal radius = 0;

    QPainterPath dashes(const QSizeF &size) const;
    void paint(QPainter &painter, const QSizeF &size) const;
};

// A button in a 3 px margin, framed by DashedRectPainter while selected.
class XpWrap : public QWidget {
    Q_OBJECT
public:
    XpWrap(bool selected, qreal radius, QWidget *child, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *ev) override;

private:
    bool m_selected;
    qreal m_radius;
    QWidget *m_child;
};

XpWrap *buildXPWrap(bool selected, qreal radius, QWidget *child);

class SaleSuccessPopup : public QDialog {
    Q_OBJECT
public:
    enum Aksi { Thermal = 0, KirimJpg = 1, Teks = 2, Selesai = 3 };

    SaleSuccessPopup(const SuccessPopupArgs &args, const QColor &primary, QWidget *parent = nullptr);

    // Shows the popup over the cashier screen and returns at once. `fokusSearch` puts the
    // focus into the till's search field after the finish; `terimaScan` hands the till a code
    // scanned while the popup was open (the next customer's first item).
    static SaleSuccessPopup *_showSuccessPopup(QWidget *context, const SuccessPopupArgs &args,
                                               std::function<void()> fokusSearch = {},
                                               std::function<void(const QString &)> terimaScan = {});

    // Joins the checkout to the cashier screen's payment actions: the payment dialog's
    // choice posts the sale and this popup opens over that screen.
    static void pasangKeKasir();

    // Keys the till held while this sale was being stored, as text: closed by Enter or Tab, it
    // is judged as a text typed here.
    void ketikanTertahan(const QString &teks, bool ditutup);

    int aksiTerpilih() const { return m_aksi; }
    void setAksiTerpilih(int aksi);

    void aksiThermal();
    void aksiJPG();
    void aksiTeks();
    void aksiSelesai();

    // Renders the whole on-screen receipt (also what is scrolled away) at 3x and saves it.
    static void prosesKirimJPG(QWidget *preview, const QString &noFaktur);

    QWidget *preview() const { return m_preview; }
    const QString &teksStrukWA() const { return m_teksWA; }
    const ReceiptData &data() const { return m_data; }
    QPushButton *tombol(int aksi) const;
    XpWrap *bingkai(int aksi) const;

    // The number prompt of the WhatsApp action (tests may answer it directly).
    void setPromptNomor(ReceiptService::PromptNomor prompt) { m_prompt = std::move(prompt); }

public Q_SLOTS:
    void reject() override; // Escape and the window's close finish the sale

protected:
    void keyPressEvent(QKeyEvent *ev) override;
    void showEvent(QShowEvent *ev) override;

private:
    QWidget *buildReceipt();
    QWidget *buildActions();
    void jalankan(int aksi);
    void mintaFokus();
    bool takeEscape(QWidget *target, QKeyEvent *ev);
    bool ambilScan(QKeyEvent *ev);
    // Ends the held text: a code of the catalogue finishes the popup with it (true).
    bool tutupKetikan();
    void selesai(const QString &scan);
    std::optional<QVariantMap> pelanggan() const;

    SuccessPopupArgs m_args;
    QColor m_primary;
    ReceiptData m_data;
    QString m_teksWA;
    int m_aksi = Selesai;
    bool m_selesai = false;
    QWidget *m_preview = nullptr;
    QList<QPushButton *> m_tombol;
    QList<XpWrap *> m_bingkai;
    ReceiptService::PromptNomor m_prompt;
    std::function<void()> m_fokusSearch;
    std::function<void(const QString &)> m_terimaScan;
    // Printable keys held as a possible code, when the last of them came, and where the text
    // typed after the last pause begins.
    QString m_scan;
    qint64 m_scanTerakhir = 0;
    qsizetype m_awalKetikan = 0;
    KeyRouter::Route m_keys{KeyRouter::Party::SuccessPopup,
                            [this](QWidget *target, QKeyEvent *ev) { return takeEscape(target, ev); }};
};
