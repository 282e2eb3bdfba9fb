/*
 * Builds a modal dialog that shows one conflicting price rule, with its currently stored value
 * next to the user's own entry, and records which of the two the user picks. Each of the two
 * buttons sets m_pilihan and then accepts. Leaving the dialog any other way leaves m_pilihan
 * empty, and pilihan() reports that to the caller. The buttons come from tombol, which fills the
 * preferred one in ProductUi's primary colour and outlines the other. The finished layout is sized
 * by DialogFit::fit to a fixed width.
 */
#include "features/product/screens/aturan_bentrok_dialog.h"

#include "features/product/screens/product_ui.h"
#include "ui/dialog_fit.h"
#include "ui/theme_style.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Width in pixels handed to DialogFit::fit at the end of the constructor.
const int kLebar = 420;
}

AturanBentrokDialog::AturanBentrokDialog(const BentrokAturan &b, QWidget *parent) : QDialog(parent)
{
    const QString judul = QStringLiteral("Aturan Harga Diubah di Tempat Lain");
    setObjectName(QStringLiteral("aturanBentrokDialog"));
    setWindowTitle(judul);
    setModal(true);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 18, 20, 16);
    lay->setSpacing(12);

    auto *title = ProductUi::label(judul, this, QStringLiteral("font-size: 15px; font-weight: bold; color: #212121;"));
    title->setObjectName(QStringLiteral("judulBentrok"));
    title->setWordWrap(true);
    lay->addWidget(title);

    auto *pesan = ProductUi::label(b.nama + QStringLiteral(" diubah di tempat lain selagi Anda juga mengubahnya. "
                                                           "Pilih yang disimpan."),
                                   this, QStringLiteral("color: #424242;"));
    pesan->setObjectName(QStringLiteral("pesanBentrok"));
    pesan->setWordWrap(true);
    lay->addWidget(pesan);

    // The two values side by side, in the colours of the panel's "changed elsewhere" banner.
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("nilaiBentrok"));
    box->setStyleSheet(QStringLiteral("QFrame#nilaiBentrok { background: #FFF3E0; border-radius: 8px; }"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    // Row 0 holds the stored value and row 1 the user's entry. The same index picks the matching
    // object name from nama, so the two arrays must stay in the same order.
    const std::pair<QString, QString> baris[] = {{QStringLiteral("Tersimpan sekarang"), b.tersimpan},
                                                 {QStringLiteral("Isian Anda"), b.milik}};
    const char *nama[] = {"nilaiTersimpan", "nilaiMilik"};
    for (int i = 0; i < 2; ++i) {
        grid->addWidget(ProductUi::label(baris[i].first, box, QStringLiteral("color: #616161;")), i, 0);
        auto *nilai = ProductUi::label(baris[i].second, box, QStringLiteral("font-weight: bold; color: #E65100;"));
        nilai->setObjectName(QLatin1String(nama[i]));
        nilai->setWordWrap(true);
        grid->addWidget(nilai, i, 1);
    }
    grid->setColumnStretch(1, 1);
    lay->addWidget(box);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QPushButton *tersimpan = tombol(QStringLiteral("Pakai yang Tersimpan"), QStringLiteral("pakaiTersimpan"), false);
    QPushButton *milik = tombol(QStringLiteral("Pakai Punya Saya"), QStringLiteral("pakaiMilik"), true);
    // Both handlers set the choice before accept(), so a caller reading pilihan() once the dialog
    // finishes finds it set. Esc or the window's close button reject without touching m_pilihan.
    connect(tersimpan, &QPushButton::clicked, this, [this] {
        m_pilihan = Pilihan::Tersimpan;
        accept();
    });
    connect(milik, &QPushButton::clicked, this, [this] {
        m_pilihan = Pilihan::Milik;
        accept();
    });
    row->addWidget(tersimpan, 1);
    row->addWidget(milik, 1);
    lay->addLayout(row);
    // Enter presses "Pakai Punya Saya", because it is the default button and starts with focus.
    // tombol turns autoDefault off, so moving focus to the other button does not change which one
    // Enter triggers.
    milik->setDefault(true);
    milik->setFocus();

    DialogFit::fit(this, nullptr, kLebar);
}

QPushButton *AturanBentrokDialog::tombol(const QString &text, const QString &objectName, bool utama)
{
    // The panel's own two buttons: filled in the theme colour for the owner's choice, outlined
    // for the other.
    auto *b = new QPushButton(ThemeStyle::tombolTeks(text), this);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setStyleSheet(
        utama ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                               " padding: 9px 12px; font-weight: bold; }")
                    .arg(ProductUi::primer().name())
              : QStringLiteral("QPushButton { border: 1px solid #9E9E9E; border-radius: 8px; padding: 9px 12px;"
                               " background: white; color: #212121; }"));
    return b;
}
