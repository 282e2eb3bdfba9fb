/*
 * Builds a modal dialog that asks for the counted stock of one product in its base unit, prefilled
 * with the stock it holds now. The constructor lays out the title, the product name, the field and
 * two buttons. simpan parses the field with StockController::bacaStokFisik. Only when the text
 * parses does it store the value and accept, so a caller reads stokFisik() after exec() returns
 * Accepted.
 */
#include "features/stock/screens/penyesuaian_stok_dialog.h"

#include "features/stock/controllers/stock_controller.h"
#include "features/stock/screens/stock_ui.h"
#include "platform/snackbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PenyesuaianStokDialog::PenyesuaianStokDialog(const QVariantMap &barang, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dialogPenyesuaianStok"));
    setWindowTitle(QStringLiteral("Penyesuaian Stok"));
    setModal(true);
    setMinimumWidth(360);
    auto *lay = new QVBoxLayout(this);

    auto *title = new QLabel(QStringLiteral("Penyesuaian Stok"), this);
    title->setStyleSheet(QStringLiteral("font-size:18px; font-weight:bold;"));
    lay->addWidget(title);
    auto *nama = new QLabel(QStringLiteral("Barang: ") + barang.value(QStringLiteral("nama_barang")).toString(), this);
    nama->setObjectName(QStringLiteral("labelBarang"));
    lay->addWidget(nama);

    const QString satuan = barang.value(QStringLiteral("satuan_dasar")).toString();
    auto *caption = new QLabel(QStringLiteral("Stok Fisik Terbaru (") + satuan + QLatin1Char(')'), this);
    lay->addWidget(caption);
    // The field starts from StockUi::qty, so a missing or unreadable "stok" shows as "0" rather
    // than an empty field.
    m_field = new QLineEdit(StockUi::qty(barang.value(QStringLiteral("stok"))), this);
    m_field->setObjectName(QStringLiteral("stokFisik"));
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    caption->setBuddy(m_field);
    lay->addWidget(m_field);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *batal = new QPushButton(QStringLiteral("Batal"), this);
    batal->setObjectName(QStringLiteral("tombolBatal"));
    // Batal is not auto-default and Simpan is the default, so Enter in the field runs simpan
    // instead of closing the dialog.
    batal->setAutoDefault(false);
    auto *simpan = new QPushButton(QStringLiteral("Simpan"), this);
    simpan->setObjectName(QStringLiteral("tombolSimpan"));
    simpan->setDefault(true);
    simpan->setStyleSheet(QStringLiteral("QPushButton { background:#2E7D32; color:white; border:none; "
                                         "border-radius:6px; padding:8px 18px; font-weight:bold; }"));
    buttons->addWidget(batal);
    buttons->addWidget(simpan);
    lay->addLayout(buttons);

    connect(batal, &QPushButton::clicked, this, &QDialog::reject);
    connect(simpan, &QPushButton::clicked, this, &PenyesuaianStokDialog::simpan);
    // Focus and select-all let the typed count replace the prefilled one without clearing it
    // first.
    m_field->setFocus();
    m_field->selectAll();
}

void PenyesuaianStokDialog::simpan()
{
    const std::optional<double> v = StockController::bacaStokFisik(m_field->text());
    // On unreadable text the dialog stays open and m_stokFisik keeps its earlier value, so the
    // count can be corrected and saved again.
    if (!v) {
        Snackbar::show(QStringLiteral("Peringatan"), QStringLiteral("Format stok tidak valid!"), Tone::Orange);
        return;
    }
    // Stored before accept() so that the value is already set when exec() returns to the caller.
    m_stokFisik = v;
    accept();
}
