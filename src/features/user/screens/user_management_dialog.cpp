/*
 * Shows the account list with a close button and a button that adds an account. Its controller is
 * built through Registry::put from a factory that also calls onInit, which reads the list straight
 * away, and the dialog is handed to put along with the factory. The list and both buttons reach
 * that one controller.
 */
#include "features/user/screens/user_management_dialog.h"

#include "features/user/screens/user_helper.h"
#include "features/user/user_controller.h"
#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The theme's colour when a ThemeController is registered, otherwise a fixed fallback colour.
QColor primaryColor()
{
    if (auto *theme = Registry::find<ThemeController>())
        return theme->themeColor.get();
    return QColor(QStringLiteral("#6D28D9"));
}
} // namespace

UserManagementDialog::UserManagementDialog(QWidget *parent)
    : QDialog(parent), m_controller(Registry::put<UserController>(
                           [] {
                               auto *c = new UserController();
                               c->onInit();
                               return c;
                           },
                           this))
{
    setModal(true);
    setWindowTitle(QStringLiteral("User & Hak Akses"));
    resize(600, 650);
    // Read once here, so a theme change while the dialog is open does not recolour it.
    const QColor primary = primaryColor();

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 12, 16, 16);
    lay->setSpacing(10);

    auto *header = new QHBoxLayout();
    header->addWidget(Icons::label(QStringLiteral("admin_panel_settings"), primary, 26, this));
    auto *title = new QLabel(QStringLiteral("User & Hak Akses"), this);
    title->setObjectName(QStringLiteral("userDialogTitle"));
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("userDialogClose"));
    m_close->setIcon(Icons::icon(QStringLiteral("close"), QColor(0x61, 0x61, 0x61), 22));
    m_close->setAutoRaise(true);
    header->addWidget(m_close);
    lay->addLayout(header);

    // Stretch 1: the list takes the spare height above the add button.
    lay->addWidget(UserHelper::buildUserList(m_controller, primary, this), 1);

    m_tambah = new QPushButton(Icons::icon(QStringLiteral("add"), Qt::white, 20), QStringLiteral("Tambah User Baru"), this);
    m_tambah->setObjectName(QStringLiteral("userTambah"));
    m_tambah->setProperty("primary", true);
    m_tambah->setMinimumHeight(44);
    m_tambah->setAutoDefault(false);
    lay->addWidget(m_tambah);

    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    // No row: the form creates a new account.
    connect(m_tambah, &QPushButton::clicked, this,
            [this] { UserHelper::showUserFormDialog(m_controller, std::nullopt, this); });
}

void UserManagementDialog::tampilkan(QWidget *parent)
{
    // Lives on this stack frame and is destroyed once exec returns.
    UserManagementDialog dialog(parent);
    dialog.exec();
}
