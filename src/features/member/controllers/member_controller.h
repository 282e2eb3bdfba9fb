#pragma once
// The customers' controller: the customer list, the add/edit form shared by the add dialog
// and the detail panel, the selected customer and that customer's all-time purchase total.
// A customer is one table_member row; everywhere else the program knows them by `no_wa`.
#include "core/async/background_load.h"
#include "platform/rx.h"

class Database;

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class MemberController : public QObject {
    Q_OBJECT
public:
    // Registering the controller loads the list once.
    explicit MemberController(QObject *parent = nullptr);

    static inline const QStringList kKategori{QStringLiteral("ECER"), QStringLiteral("WARUNG"),
                                              QStringLiteral("GROSIR")};

    Rx<QList<QVariantMap>> members;
    Rx<bool> isLoading{true};

    // The form, shared by the add dialog and the detail panel.
    Rx<QString> nama;
    Rx<QString> noWa;
    Rx<QString> alamat;
    Rx<QString> limitKasbon{QStringLiteral("-1")};
    Rx<QString> kategori{QStringLiteral("ECER")};

    Rx<std::optional<QVariantMap>> selectedMember;
    Rx<double> totalBelanja{0.0};
    // A save of the form is on its way to the file: another save does nothing meanwhile.
    Rx<bool> menyimpan{false};

    // Every customer by name (the database's plain text order). A failure keeps the old list.
    void fetchMembers();
    // The same read off the window's thread; the list shows its rows until the new ones arrive.
    void fetchMembersDiLatar();
    // Every customer read again, the selected one too (gone from the list, it is unselected):
    // the rows were replaced as a whole.
    void muatUlang();
    // Takes the stored rows of one number into the list (a sale moved its points or credit),
    // in the order a full fetch would give; falls back to that fetch where it must.
    void terimaMemberBerubah(const QString &noWa);
    // Adds the customer in the form, through the background writer; true when it was saved
    // (the add dialog then closes). The task never throws.
    QCoro::Task<bool> addMember();
    void selectMember(const QVariantMap &row);
    // Saves the form over the selected customer, through the background writer; true when it
    // was saved. A refused edit shows what is stored; a failed write keeps what was typed
    // (gagalMenulis() then). The task never throws.
    QCoro::Task<bool> updateMemberDariPanel();
    // The last save failed in the file, not on a rule: the form still holds what was typed.
    bool gagalMenulis() const { return m_gagalMenulis; }
    void clearSelection() { selectedMember.set(std::nullopt); }
    void resetForm();

    QString selectedId() const;

    // "5.000" -> 5000, "2,5" -> 2.5; 0 for text that is not a number.
    static double parseRupiah(const QString &text);
    // The limit the form's entry stands for: exactly "-1" is no limit, anything else is read
    // as money ("" and "-" give 0).
    static double limitDariTeks(const QString &text);
    // The entry text for a stored limit: "-1", or the whole amount without grouping.
    static QString teksLimit(const QVariant &stored);
    // Row readers shared by the list and the panel.
    static int poinDari(const QVariantMap &row);
    static double kasbonDari(const QVariantMap &row);

private:
    enum class HasilSimpan { tersimpan, ditolak, gagal };
    // Runs `tulis` on the background writer; it gives a refusal's text, or none once the row is
    // stored. A refusal or a failure (its reason after `gagal`) is shown and the form leaves its
    // saving state. Goes on when the controller is gone meanwhile; never throws.
    static QCoro::Task<HasilSimpan> simpanDiLatar(QPointer<MemberController> self,
                                                  std::function<std::optional<QString>(Database &)> tulis,
                                                  QString gagal);
    // Refills the form from the stored row of `id` after a refused or failed edit.
    void tampilkanTersimpan(const QString &id);
    static double hitungTotalBelanja(const QString &noWa);

    BackgroundLoad m_muat;
    bool m_gagalMenulis = false;
};
