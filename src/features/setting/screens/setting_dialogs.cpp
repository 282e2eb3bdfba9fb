/*
 * Builds and shows the settings feature's modal dialogs: shop identity, points, colour theme,
 * support, owner PIN, cloud data pull, backup, restore confirmation and device settings. They come
 * in two shapes. SettingDialogShell is a scrolling column 450 px wide with a title, a close button
 * and a rule, and children are appended to it. konfirmasi builds a plain prompt, and barisBatalDan
 * adds its Batal and main-button row. _buildTextField binds each field to an Rx<QString>, either a
 * controller field or, for device settings, a value owned by the dialog. Every _show function
 * shows its dialog without blocking and returns it. Each dialog deletes itself on close, so
 * lambdas capture controllers and dialogs through QPointer.
 */
#include "features/setting/screens/setting_dialogs.h"

#include "core/printing/desktop_print_helper.h"
#include "features/auth/controllers/owner_access.h"
#include "features/auth/screens/pin_field.h"
#include "features/backup/controllers/backup_controller.h"
#include "features/product/controllers/excel_import_helper.h"
#include "features/setting/controllers/device_settings.h"
#include "features/setting/controllers/setting_controller.h"
#include "features/setting/screens/setting_widgets.h"
#include "features/sync/controllers/sync_controller.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "platform/snackbar.h"
#include "ui/currency_line_edit.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"
#include "ui/theme_style.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kGreen(QStringLiteral("#2E7D32"));
const QColor kRed(QStringLiteral("#D32F2F"));
const QColor kPurple(QStringLiteral("#6D28D9"));
const QColor kDarkOrange(QStringLiteral("#E65100"));

// The pressed state is 15% darker than the background. The disabled state uses ThemeStyle::pudar
// of both the background and the text colour.
QString filled(const QColor &bg, const QColor &fg = Qt::white)
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                          " padding: 12px 16px; font-weight: bold; }"
                          "QPushButton:pressed { background: %3; }"
                          "QPushButton:disabled { background: %4; color: %5; }")
        .arg(bg.name(), fg.name(), bg.darker(115).name(), ThemeStyle::pudar(bg), ThemeStyle::pudar(fg));
}

// The row of a dialog's "Batal" (rejects it) and its main button, at the right; gives the main button.
QPushButton *barisBatalDan(QDialog *dlg, QBoxLayout *lay, const QString &teks, const QString &nama, const QColor &warna)
{
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    auto *batal = new QPushButton(QStringLiteral("Batal"), dlg);
    batal->setObjectName(QStringLiteral("tombolBatal"));
    // Auto-default is off on both buttons, so focus alone never makes either of them Enter's
    // button. Callers that want a default set it themselves, as the desktop PIN prompt does.
    batal->setAutoDefault(false);
    batal->setFlat(true);
    // Batal only rejects the dialog. Because konfirmasi sets WA_DeleteOnClose, rejecting also
    // frees the dialog.
    QObject::connect(batal, &QPushButton::clicked, dlg, &QDialog::reject);
    buttons->addWidget(batal);
    auto *utama = new QPushButton(teks, dlg);
    utama->setObjectName(nama);
    utama->setAutoDefault(false);
    utama->setStyleSheet(filled(warna));
    buttons->addWidget(utama);
    lay->addLayout(buttons);
    return utama;
}

// The padding is 11 px against 12 px in filled(); adding the 1 px border gives the same outer
// size, so outlined and filled buttons line up in one column.
QString outlined(const QColor &c)
{
    return QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 10px;"
                          " padding: 11px 16px; font-weight: bold; }"
                          "QPushButton:pressed { background: %2; }"
                          "QPushButton:disabled { color: %3; border-color: %3; }")
        .arg(c.name(), c.lighter(190).name(), ThemeStyle::pudar(c));
}

// Builds a dialog action button. The icon is set at 20 px only when an icon name is given, and the
// button expands horizontally to fill the width of the dialog's column.
QPushButton *tombol(const QString &text, const QString &icon, const QColor &iconColor, const QString &style,
                    const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    if (!icon.isEmpty())
        b->setIcon(Icons::icon(icon, iconColor, 20));
    b->setObjectName(objectName);
    b->setStyleSheet(style);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// Plain confirmation dialog: title, body, buttons on the right.
QDialog *konfirmasi(const QString &title, const QString &objectName, QWidget *parent)
{
    auto *dlg = new QDialog(parent);
    dlg->setObjectName(objectName);
    dlg->setWindowTitle(title);
    dlg->setModal(true);
    // The prompt deletes itself when closed, so any code that outlives it must hold it through a
    // QPointer, as verifikasiPin does.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    // This QVBoxLayout is installed on the dialog itself. Callers recover it with a static_cast of
    // dlg->layout(), which holds only because of this line.
    auto *lay = new QVBoxLayout(dlg);
    lay->setContentsMargins(24, 20, 24, 16);
    lay->setSpacing(14);
    QLabel *t = SettingStyle::bold(title, 18, dlg);
    t->setObjectName(QStringLiteral("dialogTitle"));
    lay->addWidget(t);
    return dlg;
}

// Shows without exec(), so each _show function returns at once. Raise and activate bring the
// dialog to the front with keyboard focus even when other windows are open.
void tampilkan(QDialog *dlg)
{
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}

QLabel *teksTengah(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

// ---- shell

SettingDialogShell::SettingDialogShell(const QString &title, QWidget *parent) : QDialog(parent)
{
    // The shell is modal and frees itself on close, so callers must not use the returned pointer
    // after the dialog is accepted or rejected.
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setStyleSheet(QStringLiteral("SettingDialogShell { background: white; }"));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dialogScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content keeps its fixed width of 450 and grows only in height. A long form scrolls
    // vertically, and the horizontal bar stays off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    m_content = new QWidget(scroll);
    m_content->setObjectName(QStringLiteral("dialogContent"));
    m_content->setFixedWidth(450);
    m_content->setStyleSheet(QStringLiteral("QWidget#dialogContent { background: white; }"));
    m_body = new QVBoxLayout(m_content);
    m_body->setContentsMargins(24, 24, 24, 24);
    m_body->setSpacing(12);

    auto *head = new QHBoxLayout();
    QLabel *t = SettingStyle::bold(title, 18, m_content);
    t->setObjectName(QStringLiteral("dialogTitle"));
    // Stretch 1 on the title pushes the close button to the right edge of the header.
    head->addWidget(t, 1);
    m_close = new QToolButton(m_content);
    m_close->setObjectName(QStringLiteral("dialogClose"));
    m_close->setIcon(Icons::icon(QStringLiteral("close"), QColor(0x61, 0x61, 0x61), 22));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Tutup"));
    // The close button rejects the dialog rather than accepting it, so closing it never counts as
    // a save.
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(m_close);
    m_body->addLayout(head);

    auto *line = new QFrame(m_content);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    m_body->addWidget(line);

    // The widget is set after the header and the rule are laid out, so the scroll area starts with
    // the full content.
    scroll->setWidget(m_content);
}

// Reparents the child into the scrolled content and appends it below the rule. Children appear in
// the order of the calls.
void SettingDialogShell::addChild(QWidget *child)
{
    child->setParent(m_content);
    m_body->addWidget(child);
}

void SettingDialogShell::showEvent(QShowEvent *e)
{
    // fit() runs after the base handler on every show, by which time all the children have been
    // added, so the size hint covers the whole form.
    QDialog::showEvent(e);
    fit();
}

// The width is always 450. The height is the content's size hint, capped by what fits. With a
// parent window of 600 px the cap is 552, so content that wants 700 gets 552 and the area scrolls.
// A 250 px window gives 202, which qMax raises to 240. With no parent and no screen the cap stays
// at 700.
void SettingDialogShell::fit()
{
    int maxH = 700;
    if (QWidget *w = parentWidget() ? parentWidget()->window() : nullptr)
        maxH = qMax(240, w->height() - 48);
    else if (screen())
        maxH = screen()->availableGeometry().height() - 48;
    const int want = m_content->sizeHint().height();
    resize(450, qMin(want, maxH));
}

// ---- theme option

ThemeOption::ThemeOption(const QString &name, const QColor &color, const QString &key, ThemeController *theme,
                         QWidget *parent)
    : QAbstractButton(parent), m_name(name), m_color(color), m_key(key), m_theme(theme)
{
    // Gives each option an object name built from its key, such as theme_purple.
    setObjectName(QStringLiteral("theme_") + key);
    setText(name);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // Every option repaints whenever the theme name changes, so the mark moves from the old choice
    // to the new one. Without a controller the option never repaints on a change.
    if (m_theme)
        connect(&m_theme->themeName, &RxSignal::changed, this, qOverload<>(&QWidget::update));
}

bool ThemeOption::isSelectedTheme() const
{
    // An option is selected only when a controller exists and its current theme name equals this
    // option's key.
    return m_theme && m_theme->themeName.get() == m_key;
}

void ThemeOption::paintEvent(QPaintEvent *)
{
    const bool on = isSelectedTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(on ? 1.0 : 0.5);
    // Draws a 60 px circle centred horizontally, 2 px from the top. The label band starts at 66,
    // which is 4 px below the circle's bottom at 62.
    const QRectF circle((width() - 60) / 2.0, 2, 60, 60);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(circle);
    if (on) {
        p.setPen(QPen(QColor(0x21, 0x21, 0x21), 3));
        p.setBrush(Qt::NoBrush);
        // The 3 px ring is inset by half its width, so the stroke stays inside the filled circle.
        p.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
        // Offsets the 28 px check by 14 on each axis to centre it on the circle.
        p.drawPixmap(QPointF(circle.center().x() - 14, circle.center().y() - 14),
                     Icons::pixmap(QStringLiteral("check"), Qt::white, 28));
    }
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(on);
    p.setFont(f);
    p.setPen(QColor(0x21, 0x21, 0x21));
    p.drawText(QRectF(0, 66, width(), 22), Qt::AlignCenter, m_name);
}

namespace SettingDialogs {

SettingDialogShell *_buildDialogTemplate(const QString &title, const QList<QWidget *> &children, QWidget *parent)
{
    auto *dlg = new SettingDialogShell(title, parent);
    // Children are added in list order under the shell's title and rule.
    for (QWidget *c : children)
        dlg->addChild(c);
    return dlg;
}

QWidget *_buildTextField(const QString &label, Rx<QString> &field, const FieldOptions &opt, const QString &objectName,
                         QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(objectName + QStringLiteral("Box"));
    // The style is scoped by the box's own object name, so it reaches only this field's frame and
    // editor and not other frames in the dialog.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: #F5F5F5; border: 1px solid #D6D6D6;"
                                      " border-radius: 10px; }"
                                      "QFrame#%1 QLineEdit, QFrame#%1 QPlainTextEdit { background: transparent;"
                                      " border: none; padding: 2px 0px; font-size: 14px; }")
                           .arg(box->objectName()));
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(12, 6, 12, 6);
    lay->setSpacing(0);
    QLabel *cap = SettingStyle::small(label, box);
    cap->setObjectName(QStringLiteral("fieldLabel"));
    lay->addWidget(cap, 0, Qt::AlignTop);

    // A multi-line editor is used only when maxLines exceeds 1 and the field is neither currency
    // nor number. The support complaint, with maxLines 3, takes this path.
    if (opt.maxLines > 1 && !opt.isCurrency && !opt.isNumber) {
        auto *edit = new QPlainTextEdit(box);
        edit->setObjectName(objectName);
        // Tab moves focus to the next field instead of inserting a tab character.
        edit->setTabChangesFocus(true);
        // The height is one line spacing per line plus 12 px. At a line spacing of 17, three lines
        // give 63 px.
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * opt.maxLines + 12);
        SettingBind::text(edit, field);
        lay->addWidget(edit);
        return box;
    }
    QLineEdit *edit = nullptr;
    // The precedence is currency, then hidden, then plain. A hidden field gets a PinField, and the
    // [0-9]* validator here is added only to the plain QLineEdit, never to a PinField.
    if (opt.isCurrency) {
        edit = new CurrencyLineEdit(box);
    } else if (opt.hidden) {
        edit = new PinField(box);
    } else {
        edit = new QLineEdit(box);
        if (opt.isNumber) {
            // The pattern allows only digits and accepts an empty field. The validator is parented
            // to the edit, so it is freed with it.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
            edit->setInputMethodHints(Qt::ImhDigitsOnly);
        }
    }
    edit->setObjectName(objectName);
    SettingBind::text(edit, field);
    lay->addWidget(edit);
    return box;
}

QPushButton *_buildSaveButton(const QString &label, std::function<void()> action, const QColor &color, QWidget *parent)
{
    // Every dialog's save button carries the object name saveButton, and it has no icon.
    auto *b = tombol(label, {}, {}, filled(color), QStringLiteral("saveButton"), parent);
    // The dialog's main action: Enter in any of its one-line fields saves, as a click does.
    b->setDefault(true);
    // The connection's context is the button, so the action stops firing once the button is gone.
    // An empty std::function is ignored rather than called.
    QObject::connect(b, &QPushButton::clicked, b, [action] {
        if (action)
            action();
    });
    return b;
}

// ---- shop identity and points

SettingDialogShell *_showIdentitasDialog(QWidget *parent, SettingController *c, const QColor &theme)
{
    auto *dlg = new SettingDialogShell(QStringLiteral("Profil & Identitas Toko"), parent);
    dlg->setObjectName(QStringLiteral("dialogIdentitas"));
    // The fields are created directly in the shell's content, so addChild's reparenting does not
    // move them.
    QWidget *host = dlg->content();
    dlg->addChild(
        _buildTextField(QStringLiteral("Nama Toko"), c->namaTokoController, {}, QStringLiteral("fieldNamaToko"), host));
    dlg->addChild(_buildTextField(QStringLiteral("Alamat Toko"), c->alamatTokoController, {},
                                  QStringLiteral("fieldAlamatToko"), host));
    dlg->addChild(_buildTextField(QStringLiteral("Nomor Telepon / WA"), c->noWaTokoController, {.isNumber = true},
                                  QStringLiteral("fieldNoWaToko"), host));
    dlg->addChild(_buildTextField(QStringLiteral("PIN Pairing Cloud (Khusus Cabang)"), c->pinPairingController,
                                  {.isNumber = true, .hidden = true}, QStringLiteral("fieldPinPairing"), host));
    dlg->addChild(_buildTextField(QStringLiteral("Pesan Ekor Struk"), c->pesanStrukController, {},
                                  QStringLiteral("fieldPesanStruk"), host));

    auto *ukuran = new QWidget(host);
    auto *ul = new QHBoxLayout(ukuran);
    ul->setContentsMargins(0, 4, 0, 4);
    ul->addWidget(new QLabel(QStringLiteral("Ukuran Kertas Printer:"), ukuran));
    auto *group = new QButtonGroup(ukuran);
    // The lambdas below can outlive c, so they reach the controller through this guarded pointer.
    QPointer<SettingController> ctrl(c);
    for (const QString &v : {QStringLiteral("58"), QStringLiteral("80")}) {
        auto *r = new QRadioButton(v + QStringLiteral(" mm"), ukuran);
        r->setObjectName(QStringLiteral("radio") + v);
        // Each radio starts checked only if the stored paper size equals its value. Any other
        // stored value leaves both unchecked.
        r->setChecked(c->ukuranPrinter.get() == v);
        group->addButton(r);
        // Only the radio being switched on writes the size. The one turning off in the exclusive
        // group is ignored, so the value is not cleared.
        QObject::connect(r, &QRadioButton::toggled, r, [ctrl, v](bool on) {
            if (on && ctrl)
                ctrl->ukuranPrinter = v;
        });
        // Keeps the radios in step when the size changes elsewhere. The connection's context is
        // the radio, so it ends when the radio is destroyed. The signal is taken from c at this
        // moment, so c must be valid here.
        QObject::connect(&c->ukuranPrinter, &RxSignal::changed, r, [r, ctrl, v] {
            if (ctrl)
                r->setChecked(ctrl->ukuranPrinter.get() == v);
        });
        ul->addWidget(r);
    }
    ul->addStretch();
    dlg->addChild(ukuran);

    QPushButton *printer = tombol(QStringLiteral("Pilih / Ganti Printer (Windows)"), QStringLiteral("print"), theme,
                                  outlined(theme), QStringLiteral("tombolPrinter"), host);
    // The dialog closes first, then the printer chooser opens.
    QObject::connect(printer, &QPushButton::clicked, dlg, [dlg] {
        dlg->close();
        DesktopPrintHelper::gantiPrinter();
    });
    dlg->addChild(printer);

    QPushButton *save = _buildSaveButton(
        QStringLiteral("SIMPAN PROFIL"),
        [ctrl] {
            if (ctrl)
                ctrl->simpanPengaturan();
        },
        theme, host);
    dlg->addChild(save);
    // Any completed save closes this dialog. The dlg context drops the connection once the dialog
    // is deleted. accept() also deletes the dialog because of WA_DeleteOnClose.
    QObject::connect(c, &SettingController::simpanSelesai, dlg, &QDialog::accept);
    tampilkan(dlg);
    return dlg;
}

SettingDialogShell *_showPoinDialog(QWidget *parent, SettingController *c, const QColor &theme)
{
    auto *dlg = new SettingDialogShell(QStringLiteral("Sistem Poin"), parent);
    dlg->setObjectName(QStringLiteral("dialogPoin"));
    QWidget *host = dlg->content();
    // Both point values use currency fields, bound to the controller's fields.
    dlg->addChild(_buildTextField(QStringLiteral("Belanja Kelipatan (Rp) dapat 1 Poin"), c->kelipatanPoinController,
                                  {.isCurrency = true}, QStringLiteral("fieldKelipatanPoin"), host));
    dlg->addChild(_buildTextField(QStringLiteral("Nilai 1 Poin (Rp) saat Ditukar"), c->nilaiTukarPoinController,
                                  {.isCurrency = true}, QStringLiteral("fieldNilaiTukarPoin"), host));
    QPointer<SettingController> ctrl(c);
    dlg->addChild(_buildSaveButton(
        QStringLiteral("SIMPAN POIN"),
        [ctrl] {
            if (ctrl)
                ctrl->simpanPengaturan();
        },
        theme, host));
    // This dialog shares simpanSelesai with the identity dialog, so a save finished from either
    // one accepts whichever is open.
    QObject::connect(c, &SettingController::simpanSelesai, dlg, &QDialog::accept);
    tampilkan(dlg);
    return dlg;
}

// ---- theme

SettingDialogShell *_showThemeDialog(QWidget *parent)
{
    // The controller may be absent. ThemeOption handles a null controller by showing no selection
    // and not repainting.
    auto *theme = Registry::find<ThemeController>();
    auto *dlg = new SettingDialogShell(QStringLiteral("Pilih Tema Warna"), parent);
    dlg->setObjectName(QStringLiteral("dialogTema"));
    auto *row = new QWidget(dlg->content());
    auto *grid = new QGridLayout(row);
    grid->setContentsMargins(0, 8, 0, 8);
    grid->setHorizontalSpacing(6);
    // Each entry gives a display name, an ARGB colour and the key passed to setTheme.
    const struct {
        const char *name;
        QRgb color;
        const char *key;
    } opsi[] = {{"Ungu", 0xFF6D28D9, "purple"},
                {"Merah", 0xFFF44336, "red"},
                {"Biru", 0xFF2196F3, "blue"},
                {"Hijau", 0xFF4CAF50, "green"},
                {"Orange", 0xFFFF9800, "orange"}};
    int i = 0;
    for (const auto &o : opsi) {
        auto *b = new ThemeOption(QString::fromUtf8(o.name), QColor::fromRgba(o.color), QString::fromLatin1(o.key),
                                  theme, row);
        const QString key = QString::fromLatin1(o.key);
        // The controller is looked up again at click time instead of capturing theme. A click does
        // nothing if no controller is registered.
        QObject::connect(b, &QAbstractButton::clicked, b, [key] {
            if (auto *t = Registry::find<ThemeController>())
                t->setTheme(key);
        });
        // All five options sit in one row, in columns 0 to 4. The dialog has no save button
        // because a click applies the theme at once.
        grid->addWidget(b, 0, i++, Qt::AlignCenter);
    }
    dlg->addChild(row);
    tampilkan(dlg);
    return dlg;
}

// ---- support

SettingDialogShell *_showSupportDialog(QWidget *parent, SettingController *c, const QColor &theme)
{
    auto *dlg = new SettingDialogShell(QStringLiteral("Laporan & Keluhan"), parent);
    dlg->setObjectName(QStringLiteral("dialogSupport"));
    QWidget *host = dlg->content();
    dlg->addChild(_buildTextField(QStringLiteral("Nama Lengkap"), c->namaKeluhanController, {},
                                  QStringLiteral("fieldNamaKeluhan"), host));
    dlg->addChild(_buildTextField(QStringLiteral("Email Aktif"), c->emailKeluhanController, {},
                                  QStringLiteral("fieldEmailKeluhan"), host));
    // Setting maxLines 3 makes this the only multi-line field in the settings dialogs.
    dlg->addChild(_buildTextField(QStringLiteral("Tulis Keluhan..."), c->pesanKeluhanController, {.maxLines = 3},
                                  QStringLiteral("fieldPesanKeluhan"), host));
    QPointer<SettingController> ctrl(c);
    dlg->addChild(_buildSaveButton(
        QStringLiteral("KIRIM KELUHAN"),
        [ctrl] {
            if (ctrl)
                ctrl->kirimKeluhan();
        },
        theme, host));
    QPushButton *wa = tombol(QStringLiteral("Chat WA Admin"), QStringLiteral("phone"), kGreen, outlined(kGreen),
                             QStringLiteral("tombolChatWA"), host);
    // The WA button works independently of the form's fields and leaves the dialog open.
    QObject::connect(wa, &QPushButton::clicked, wa, [ctrl] {
        if (ctrl)
            ctrl->hubungiAdminWA();
    });
    dlg->addChild(wa);
    // The dialog closes only when the controller reports the complaint sent. A failed send leaves
    // the typed text in place.
    QObject::connect(c, &SettingController::keluhanTerkirim, dlg, &QDialog::accept);
    tampilkan(dlg);
    return dlg;
}

// ---- owner's PIN

namespace {
// The check reads the stored PIN off the window's thread; the prompt may be gone by its answer.
QCoro::Task<> verifikasiPin(QPointer<QDialog> dlg, QPointer<QLineEdit> pin, QPointer<SettingController> ctrl)
{
    // Nothing happens if the controller or the PIN field is already gone when the check starts.
    if (!ctrl || !pin)
        co_return;
    // The PIN text is read before the await, while the field is known to exist.
    const SettingController::HasilPin hasil = co_await ctrl->cekPinDashboard(pin->text());
    // Any result other than Cocok leaves the prompt open for another try. A dialog that closed
    // during the wait is not reopened.
    if (hasil != SettingController::HasilPin::Cocok || !dlg)
        co_return;
    // The prompt is accepted before the dashboard is pushed, so it does not stay over the new
    // screen.
    dlg->accept();
    Navigation::push(QStringLiteral("OwnerDashboardScreen"));
}
} // namespace

QDialog *_showPinDashboardDialog(QWidget *parent, SettingController *c, const QColor &theme, bool desktop)
{
    QDialog *dlg = konfirmasi(QStringLiteral("Verifikasi Keamanan"), QStringLiteral("dialogPinDashboard"), parent);
    // The cast is valid because konfirmasi installs a QVBoxLayout on the dialog.
    auto *lay = static_cast<QVBoxLayout *>(dlg->layout());
    auto *info = new QLabel(QStringLiteral("Masukkan PIN Owner untuk mengakses data Cloud seluruh cabang."), dlg);
    info->setWordWrap(true);
    lay->addWidget(info);

    auto *pin = new PinField(dlg);
    pin->setObjectName(QStringLiteral("fieldPinOwner"));
    pin->setAlignment(Qt::AlignCenter);
    pin->setPlaceholderText(QStringLiteral("••••"));
    pin->setStyleSheet(QStringLiteral("QLineEdit { font-size: 26px; font-weight: bold; padding: 8px;"
                                      " lineedit-password-character: 8226; }"));
    QFont pf = pin->font();
    // An absolute letter spacing of 8 px spreads the PIN's characters apart.
    pf.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    pin->setFont(pf);
    QPalette pp = pin->palette();
    pp.setColor(QPalette::PlaceholderText, QColor(0xBD, 0xBD, 0xBD));
    pin->setPalette(pp);
    lay->addWidget(pin);

    auto *buka =
        barisBatalDan(dlg, lay, QStringLiteral("Buka Dashboard"), QStringLiteral("tombolBukaDashboard"), theme);

    QPointer<SettingController> ctrl(c);
    // Each click starts a coroutine whose task is dropped, so it runs to completion on its own.
    // The dialog and field captures are re-checked inside it after the await.
    const auto prosesVerifikasiPin = [dlg, pin, ctrl] { verifikasiPin(dlg, pin, ctrl); };
    QObject::connect(buka, &QPushButton::clicked, dlg, prosesVerifikasiPin);
    // On the desktop Enter in the PIN field, or anywhere in the prompt, opens the dashboard
    // once; on the narrow layout only the button does, so no button of the prompt is Enter's.
    // Esc cancels on both.
    if (desktop) {
        buka->setDefault(true);
    } else {
        for (QPushButton *b : dlg->findChildren<QPushButton *>())
            b->setAutoDefault(false);
    }

    dlg->setMinimumWidth(380);
    tampilkan(dlg);
    if (desktop) {
        // Focus is set after showing. On the desktop the PIN field takes it. On the narrow layout
        // the dialog, given StrongFocus so it can hold focus, takes it instead of the field.
        pin->setFocus(Qt::OtherFocusReason);
    } else {
        dlg->setFocusPolicy(Qt::StrongFocus);
        dlg->setFocus(Qt::OtherFocusReason);
    }
    return dlg;
}

// ---- data pull

QDialog *_showTarikDataDialog(QWidget *parent, SettingController *c, SyncController *sync)
{
    QDialog *dlg = konfirmasi(QStringLiteral("Verifikasi Kavling Data"), QStringLiteral("dialogTarikData"), parent);
    auto *lay = static_cast<QVBoxLayout *>(dlg->layout());
    lay->addWidget(teksTengah(QStringLiteral("Pastikan ID Induk dan PIN benar untuk menarik data dari Cloud."), dlg));

    // Adds a caption and then its edit below it, naming the edit for lookup.
    const auto kolom = [dlg, lay](const QString &label, QLineEdit *edit, const QString &name) {
        edit->setObjectName(name);
        lay->addWidget(SettingStyle::small(label, dlg));
        lay->addWidget(edit);
    };
    // The owner and branch fields start filled with the controller's current tenant and device
    // ids, so they can be confirmed or changed.
    auto *owner = new QLineEdit(c->idTenant.get(), dlg);
    owner->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    kolom(QStringLiteral("ID Induk (Owner)"), owner, QStringLiteral("fieldIdInduk"));
    auto *cabang = new QLineEdit(c->idDevice.get(), dlg);
    kolom(QStringLiteral("Nama / ID Cabang"), cabang, QStringLiteral("fieldIdCabang"));
    auto *pin = new PinField(dlg);
    pin->setPlaceholderText(QStringLiteral("Contoh: 482913"));
    kolom(QStringLiteral("PIN Pairing (Khusus Cloud)"), pin, QStringLiteral("fieldPinCloud"));

    auto *tarik = barisBatalDan(dlg, lay, QStringLiteral("Tarik Data"), QStringLiteral("tombolTarikData"), kPurple);

    QPointer<SyncController> s(sync);
    // The texts are read before accept(), because accepting deletes the dialog along with these
    // child fields.
    QObject::connect(tarik, &QPushButton::clicked, dlg, [dlg, owner, cabang, pin, s] {
        const QString idTenant = owner->text();
        const QString idDevice = cabang->text();
        const QString kode = pin->text();
        dlg->accept();
        // The check runs after the prompt has closed. A missing owner id or PIN only shows a red
        // snackbar, and the branch id may be empty.
        if (idTenant.isEmpty() || kode.isEmpty()) {
            Snackbar::showWhite(QStringLiteral("Error"), QStringLiteral("ID Induk dan PIN wajib diisi!"), Tone::Red);
            return;
        }
        // The values are passed as device, tenant, PIN, which is not the order of the fields on
        // screen.
        SettingCloud::download(s, idDevice.trimmed(), idTenant.trimmed(), kode.trimmed());
    });
    dlg->setMinimumWidth(400);
    tampilkan(dlg);
    return dlg;
}

// ---- backup (desktop) and restore confirmation (narrow)

SettingDialogShell *_showBackupDialog(QWidget *parent)
{
    // Called at opening and again inside the backup and restore actions, which reach the
    // controller only through this call.
    Registry::put<BackupController>();
    auto *dlg = new SettingDialogShell(QStringLiteral("Backup & Restore Database"), parent);
    dlg->setObjectName(QStringLiteral("dialogBackup"));
    QWidget *host = dlg->content();

    auto *info = new QFrame(host);
    info->setObjectName(QStringLiteral("infoBackup"));
    info->setStyleSheet(QStringLiteral("QFrame#infoBackup { background: #E3F2FD; border-radius: 10px; }"));
    auto *il = new QHBoxLayout(info);
    il->setContentsMargins(12, 10, 12, 10);
    il->addWidget(Icons::label(QStringLiteral("info"), QColor(0x15, 0x65, 0xC0), 22, info), 0, Qt::AlignTop);
    auto *it = new QLabel(QStringLiteral("Lakukan pencadangan (Backup) secara rutin. Simpan file .db ke Flashdisk "
                                         "untuk keamanan ekstra."),
                          info);
    it->setWordWrap(true);
    il->addWidget(it, 1);
    dlg->addChild(info);

    // Each action closes the dialog first and then runs its work, so progress dialogs are not
    // shown under this one.
    const auto aksi = [dlg, host](const QString &text, const QString &icon, const QColor &iconColor,
                                  const QString &style, const QString &name, std::function<void()> run) {
        QPushButton *b = tombol(text, icon, iconColor, style, name, host);
        QObject::connect(b, &QPushButton::clicked, dlg, [dlg, run] {
            dlg->close();
            run();
        });
        dlg->addChild(b);
        return b;
    };
    aksi(QStringLiteral("Cadangkan Database (Export)"), QStringLiteral("download"), Qt::white, filled(kGreen),
         QStringLiteral("tombolBackup"), [] { Registry::put<BackupController>()->backupDatabase(); });
    QPushButton *restore =
        aksi(QStringLiteral("Pulihkan Database (Import .db)"), QStringLiteral("restore"), kRed, outlined(kRed),
             QStringLiteral("tombolRestore"), [] {
                 // Runs on by itself under its progress dialog.
                 [[maybe_unused]] const auto pulihkan = Registry::put<BackupController>()->restoreDatabase();
             });
    // When the current user is not the owner, restore is disabled, the reason is added to its
    // label and a tooltip explains it.
    if (!OwnerAccess::isOwner()) {
        // A restore replaces all of the shop's data: the owner's to do.
        restore->setEnabled(false);
        restore->setText(QStringLiteral("Pulihkan Database (") + OwnerAccess::kAlasan + QLatin1Char(')'));
        restore->setToolTip(QStringLiteral("Khusus Owner: masuk dengan akun Owner untuk memulihkan database."));
    }
    QPushButton *impor = aksi(QStringLiteral("Import Excel Barang Klien (.xlsx)"), QStringLiteral("table_chart"),
                              Qt::white, filled(kPurple), QStringLiteral("tombolImportExcel"), [] {
                                  // Runs on by itself; its progress dialog holds the window until it ends.
                                  [[maybe_unused]] const auto impor = ExcelImportHelper::importExcelBarang();
                              });
    // Checked once at opening. A running import disables the button, and it is not re-enabled
    // while this dialog stays open.
    impor->setEnabled(!ExcelImportHelper::sedangMengimpor());
    tampilkan(dlg);
    return dlg;
}

QDialog *_showRestoreConfirm(QWidget *parent, SettingController *c)
{
    QDialog *dlg = konfirmasi(QStringLiteral("Peringatan Restore!"), QStringLiteral("dialogRestore"), parent);
    auto *lay = static_cast<QVBoxLayout *>(dlg->layout());
    lay->addWidget(teksTengah(QStringLiteral("Tindakan ini akan MENIMPA semua data Tendrel saat ini dengan data dari "
                                             "file Backup. Lanjutkan?"),
                              dlg));
    // Uses the orange main button of the shared Batal row.
    auto *ya =
        barisBatalDan(dlg, lay, QStringLiteral("Ya, Pilih File"), QStringLiteral("tombolYaPilihFile"), kDarkOrange);
    QPointer<SettingController> ctrl(c);
    // The warning closes before the restore starts. The restore is skipped if the controller is
    // gone.
    QObject::connect(ya, &QPushButton::clicked, dlg, [dlg, ctrl] {
        dlg->accept();
        if (ctrl) {
            [[maybe_unused]] const auto pulihkan = ctrl->restoreDatabaseLokal();
        }
    });
    dlg->setMinimumWidth(380);
    tampilkan(dlg);
    return dlg;
}

// ---- device settings

SettingDialogShell *_showPerangkatDialog(QWidget *parent, const QColor &theme)
{
    auto *dlg = new SettingDialogShell(QStringLiteral("Pengaturan Perangkat"), parent);
    dlg->setObjectName(QStringLiteral("dialogPerangkat"));
    QWidget *host = dlg->content();
    // Loads the stored settings once, as the starting values for this opening.
    const DeviceSettings now = DeviceSettings::muat();

    // The values belong to this opening only; they are stored by the save button.
    auto *values = new QObject(dlg);
    auto *pin = new Rx<QString>(now.lanPin);
    auto *cloud = new Rx<QString>(now.cloudBaseUrl);
    auto *pull = new Rx<QString>(now.cloudPullUrl);
    auto *support = new Rx<QString>(now.supportBaseUrl);
    auto *wa = new Rx<QString>(now.supportWa);
    // The Rx values are created without a parent and then moved under values, a child of the
    // dialog, so all of them are freed with it.
    for (QObject *o : {static_cast<QObject *>(pin), static_cast<QObject *>(cloud), static_cast<QObject *>(pull),
                       static_cast<QObject *>(support), static_cast<QObject *>(wa)})
        o->setParent(values);

    dlg->addChild(_buildTextField(QStringLiteral("PIN LAN (Master)"), *pin, {.isNumber = true, .hidden = true},
                                  QStringLiteral("fieldLanPin"), host));
    dlg->addChild(
        _buildTextField(QStringLiteral("Alamat Server Cloud"), *cloud, {}, QStringLiteral("fieldCloudBaseUrl"), host));
    dlg->addChild(_buildTextField(QStringLiteral("Alamat Tarik Penjualan Cloud"), *pull, {},
                                  QStringLiteral("fieldCloudPullUrl"), host));
    dlg->addChild(_buildTextField(QStringLiteral("Alamat Server Support"), *support, {},
                                  QStringLiteral("fieldSupportBaseUrl"), host));
    dlg->addChild(_buildTextField(QStringLiteral("Nomor WA Admin Support"), *wa, {.isNumber = true},
                                  QStringLiteral("fieldSupportWa"), host));
    QPointer<SettingDialogShell> self(dlg);
    dlg->addChild(_buildSaveButton(
        QStringLiteral("SIMPAN PERANGKAT"),
        [self, pin, cloud, pull, support, wa] {
            // The save does nothing once the dialog is gone.
            if (!self)
                return;
            DeviceSettings s;
            s.lanPin = pin->get();
            s.cloudBaseUrl = cloud->get();
            s.cloudPullUrl = pull->get();
            s.supportBaseUrl = support->get();
            s.supportWa = wa->get();
            // DeviceSettings::simpan returns a non-empty message when it refuses the values. The
            // message shows in orange and the dialog stays open with the edits kept. Only an empty
            // result closes the dialog and confirms the save in green.
            const QString why = DeviceSettings::simpan(s);
            if (!why.isEmpty()) {
                Snackbar::showWhite(QStringLiteral("Peringatan"), why, Tone::Orange);
                return;
            }
            self->accept();
            Snackbar::showWhite(QStringLiteral("Sukses"), QStringLiteral("Pengaturan perangkat disimpan."), Tone::Green);
        },
        theme, host));
    tampilkan(dlg);
    return dlg;
}

} // namespace SettingDialogs
