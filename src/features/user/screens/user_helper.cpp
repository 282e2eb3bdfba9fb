/*
 * Builds the user list as a three-page stack: a busy bar, an empty note and a scroll of cards. The
 * page is chosen anew each time the controller's users or isLoading changes. Each card shows one
 * row and routes its edit and delete buttons back through the static functions here into the
 * controller. The form is opened modally and its save runs through simpanUser while the form is
 * still open, so a refused save keeps the form up; a successful save reloads the list, which
 * rebuilds the cards.
 */
#include "features/user/screens/user_helper.h"

#include "features/user/screens/user_form_dialog.h"
#include "features/user/user_controller.h"
#include "platform/dialogs.h"
#include "ui/icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Colour of the owner card's avatar icon; the owner card's border uses the same shade in its style
// sheet.
const QColor kOrange(0xEF, 0x6C, 0x00);

QToolButton *iconButton(const QString &icon, const QColor &color, const QString &objectName, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(Icons::icon(icon, color, 20));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// One card per row; the owner's card gets the orange frame, a fixed full-access summary and no
// delete button, and its edit button is usable only when bolehUbah allows it.
QWidget *buildCard(UserController *controller, const QVariantMap &row, const QColor &primary, QWidget *parent)
{
    const bool owner = UserController::isOwner(row);
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("userCard"));
    card->setProperty("userId", row.value(QStringLiteral("id")));
    card->setStyleSheet(owner ? QStringLiteral("QFrame#userCard { border: 2px solid #EF6C00; border-radius: 10px;"
                                               " background: #FFF3E0; }")
                              : QStringLiteral("QFrame#userCard { border: 1px solid #E0E0E0; border-radius: 10px;"
                                               " background: white; }"));
    auto *lay = new QHBoxLayout(card);
    lay->setContentsMargins(12, 10, 8, 10);

    auto *avatar = Icons::label(owner ? QStringLiteral("admin_panel_settings") : QStringLiteral("person"),
                                owner ? kOrange : primary, 28, card);
    avatar->setObjectName(QStringLiteral("userAvatar"));
    lay->addWidget(avatar, 0, Qt::AlignTop);

    auto *text = new QVBoxLayout();
    text->setSpacing(4);
    const QString namaText = row.value(QStringLiteral("nama_lengkap")).toString();
    auto *nama = new QLabel(namaText.isEmpty() ? QStringLiteral("-") : namaText, card);
    nama->setObjectName(QStringLiteral("userName"));
    QFont nf = nama->font();
    nf.setBold(true);
    nama->setFont(nf);
    text->addWidget(nama);

    const QVariant jabatanValue = row.value(QStringLiteral("jabatan"));
    // Only a null jabatan shows as Staff; an empty string shows an empty title.
    auto *jabatan = new QLabel(QStringLiteral("Jabatan: ") +
                                   (jabatanValue.isNull() ? QStringLiteral("Staff") : jabatanValue.toString()),
                               card);
    jabatan->setObjectName(QStringLiteral("userJabatan"));
    jabatan->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    text->addWidget(jabatan);

    const QVariant hak = row.value(QStringLiteral("hak_akses"));
    // A null hak_akses is read as an empty object, giving "Tidak ada akses"; text that is not an
    // object ends the same way through decode's empty map.
    const QString ringkasan = owner ? QStringLiteral("Semua Fitur (Full Akses)")
                                    : UserHelper::buildAksesSummary(
                                          HakAkses::decode(hak.isNull() ? QVariant(QStringLiteral("{}")) : hak));
    auto *akses = new QLabel(QStringLiteral("Hak Akses: ") + ringkasan, card);
    akses->setObjectName(QStringLiteral("userAkses"));
    akses->setWordWrap(true);
    text->addWidget(akses);
    lay->addLayout(text, 1);

    auto *edit = iconButton(QStringLiteral("edit"), primary, QStringLiteral("editUser"), card);
    if (!UserController::bolehUbah(row)) {
        edit->setEnabled(false);
        edit->setToolTip(QStringLiteral("Hanya pemilik toko yang dapat mengubah data pemilik."));
    }
    // A click after the controller has been destroyed does nothing, since each handler checks this
    // pointer first.
    QPointer<UserController> ctl(controller);
    // row is a copy taken when the card was built; the cards are rebuilt after each reload, so it
    // matches the last list read.
    QObject::connect(edit, &QToolButton::clicked, card, [ctl, row, card] {
        if (ctl)
            UserHelper::showUserFormDialog(ctl, row, card->window());
    });
    lay->addWidget(edit, 0, Qt::AlignTop);

    if (!owner) {
        auto *hapus = iconButton(QStringLiteral("delete"), QColor(0xD3, 0x2F, 0x2F), QStringLiteral("hapusUser"), card);
        QObject::connect(hapus, &QToolButton::clicked, card, [ctl, row] {
            if (ctl)
                UserHelper::konfirmasiHapus(ctl, row);
        });
        lay->addWidget(hapus, 0, Qt::AlignTop);
    }
    return card;
}

} // namespace

QWidget *UserHelper::buildUserList(UserController *controller, const QColor &primary, QWidget *parent)
{
    auto *stack = new QStackedWidget(parent);
    stack->setObjectName(QStringLiteral("userList"));

    auto *loading = new QProgressBar(stack);
    loading->setObjectName(QStringLiteral("userListLoading"));
    // A 0..0 range makes the bar an endless busy indicator.
    loading->setRange(0, 0);
    loading->setTextVisible(false);
    loading->setMaximumHeight(6);
    auto *loadingBox = new QWidget(stack);
    auto *loadingLay = new QVBoxLayout(loadingBox);
    loadingLay->addWidget(loading);
    loadingLay->addStretch();

    auto *empty = new QLabel(QStringLiteral("Belum ada data user."), stack);
    empty->setObjectName(QStringLiteral("userListEmpty"));
    empty->setAlignment(Qt::AlignCenter);

    auto *scroll = new QScrollArea(stack);
    scroll->setObjectName(QStringLiteral("userListCards"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    stack->addWidget(loadingBox);
    stack->addWidget(empty);
    stack->addWidget(scroll);

    // During a reload isLoading is set true, then users, then isLoading false: the first two
    // changes only show the busy page and the last builds the cards, so each reload builds them
    // once.
    auto rebuild = [controller, primary, stack, loadingBox, empty, scroll] {
        if (controller->isLoading) {
            stack->setCurrentWidget(loadingBox);
            return;
        }
        const QList<QVariantMap> &rows = controller->users.get();
        if (rows.isEmpty()) {
            stack->setCurrentWidget(empty);
            return;
        }
        // A fresh page each time; it has no parent until setWidget hands it to the scroll area.
        auto *content = new QWidget();
        auto *lay = new QVBoxLayout(content);
        lay->setContentsMargins(0, 0, 4, 0);
        lay->setSpacing(8);
        for (const QVariantMap &row : rows)
            lay->addWidget(buildCard(controller, row, primary, content));
        lay->addStretch();
        // Cards may be rebuilt from their own button's click: let the old ones go later.
        if (QWidget *old = scroll->takeWidget())
            old->deleteLater();
        scroll->setWidget(content);
        stack->setCurrentWidget(scroll);
    };
    // stack is the receiver, so both connections end when the list widget is destroyed.
    QObject::connect(&controller->users, &RxSignal::changed, stack, rebuild);
    QObject::connect(&controller->isLoading, &RxSignal::changed, stack, rebuild);
    // Shows the state already present before any change signal arrives.
    rebuild();
    return stack;
}

QString UserHelper::buildAksesSummary(const HakAkses::Peta &rights)
{
    return HakAkses::ringkasan(rights);
}

void UserHelper::konfirmasiHapus(UserController *controller, const QVariantMap &user)
{
    const QString nama = user.value(QStringLiteral("nama_lengkap")).toString();
    // Deletion starts only after confirmation; its task is not kept, and its outcome arrives as a
    // snack bar.
    if (Dialogs::confirm(QStringLiteral("Hapus User?"), QStringLiteral("Yakin ingin menghapus ") + nama + QLatin1Char('?'),
                         QStringLiteral("Hapus"), QStringLiteral("Batal"), true))
        controller->hapusUser(user.value(QStringLiteral("id")).toString(), nama);
}

namespace {
// A save that reports "not stored", used when the controller has gone, so the form stays open.
QCoro::Task<bool> tidakTersimpan()
{
    co_return false;
}
} // namespace

void UserHelper::showUserFormDialog(UserController *controller, const std::optional<QVariantMap> &user,
                                    QWidget *parent)
{
    QPointer<UserController> ctl(controller);
    // The form lives on this stack frame; exec blocks until it closes, and the save runs within
    // that time.
    UserFormDialog form(user, parent);
    // The save runs while the form is open; its outcome arrives as a snack bar.
    form.setPenyimpan([ctl](const UserFormDialog::Hasil &h) {
        return ctl ? ctl->simpanUser(h.id, h.nama, h.jabatan, h.pin, h.hakAkses) : tidakTersimpan();
    });
    form.exec();
}
