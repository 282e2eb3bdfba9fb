#pragma once
// Money taken out of the cash drawer for the shop's running costs: the list of what was
// recorded and the two fields of the add dialog. Expenses are never edited or deleted.
#include "core/async/background_load.h"
#include "platform/rx.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class PengeluaranController : public QObject {
    Q_OBJECT
public:
    explicit PengeluaranController(QObject *parent = nullptr);

    static inline const QString kTable = QStringLiteral("table_pengeluaran");

    Rx<QList<QVariantMap>> daftar;
    Rx<bool> isLoading{true};
    // The add dialog's fields as typed (the amount in its grouped form, "25.000").
    Rx<QString> keterangan;
    Rx<QString> nominal;
    // An expense is on its way to the file: another add does nothing meanwhile.
    Rx<bool> menyimpan{false};

    // Reloads every expense; a failure keeps the earlier list and only logs.
    void fetchPengeluaran();
    // The same read off the window's thread; the list shows its rows until the new ones arrive.
    void fetchPengeluaranDiLatar();
    // Stores one expense from the two fields, through the background writer. true when stored
    // (the fields are cleared then); false after the warning or the error snack bar, with the
    // fields as typed, or while another add runs. The task never throws.
    QCoro::Task<bool> tambahPengeluaran();

    // The amount field's text read back: "." dropped, "," as the decimal point, 0 when the
    // rest is not a number.
    static double bacaNominal(const QString &text);
    // A card's date: "14 Des 2026, 09:05" (Indonesian short months); other text unchanged.
    static QString formatTanggal(const QVariant &tanggal);

private:
    BackgroundLoad m_muat;
};
