/*
 * A modal range picker over a calendar limited to the given days: each click or Enter on a day
 * goes through pilih, which moves the start and end; tandai then repaints the marked days, the
 * summary label and whether Simpan can be pressed. tanya runs the dialog and gives the range only
 * when it was accepted with both ends set.
 */
#include "features/report/screens/date_range_dialog.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

DateRangeDialog::DateRangeDialog(const QDate &pertama, const QDate &terakhir, const QColor &warna, QWidget *parent)
    : QDialog(parent), m_warna(warna)
{
    setWindowTitle(QStringLiteral("Pilih Rentang Tanggal"));
    setModal(true);
    auto *lay = new QVBoxLayout(this);

    m_ringkas = new QLabel(this);
    m_ringkas->setObjectName(QStringLiteral("labelRentang"));
    m_ringkas->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: %1;").arg(warna.name()));
    lay->addWidget(m_ringkas);

    m_kalender = new QCalendarWidget(this);
    m_kalender->setObjectName(QStringLiteral("kalenderRentang"));
    m_kalender->setDateRange(pertama, terakhir);
    m_kalender->setGridVisible(false);
    m_kalender->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    lay->addWidget(m_kalender);
    connect(m_kalender, &QCalendarWidget::clicked, this, &DateRangeDialog::pilih);
    connect(m_kalender, &QCalendarWidget::activated, this, &DateRangeDialog::pilih);

    auto *tombol = new QHBoxLayout;
    tombol->addStretch();
    m_batal = new QPushButton(QStringLiteral("Batal"), this);
    m_batal->setObjectName(QStringLiteral("tombolBatalRentang"));
    // Neither button is auto-default, so Enter on the calendar reaches its activated signal and
    // does not press Batal or Simpan.
    m_batal->setAutoDefault(false);
    m_simpan = new QPushButton(QStringLiteral("Simpan"), this);
    m_simpan->setObjectName(QStringLiteral("tombolSimpanRentang"));
    m_simpan->setAutoDefault(false);
    m_simpan->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                           " padding: 8px 16px; font-weight: bold; }"
                                           "QPushButton:disabled { background: #DEDEDE; }")
                                .arg(warna.name()));
    tombol->addWidget(m_batal);
    tombol->addWidget(m_simpan);
    lay->addLayout(tombol);
    connect(m_batal, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_simpan, &QPushButton::clicked, this, &QDialog::accept);
    // Draws the empty state: the prompt for a start day and Simpan disabled.
    tandai();
}

void DateRangeDialog::pilih(const QDate &hari)
{
    if (!hari.isValid())
        return;
    // A new range starts when there is no start yet, when a range is already complete, or when the
    // day comes before the start. With 10 then 5 picked, 5 becomes the new start; a following 12
    // ends the range 5–12. The same day as the start is not earlier, so it ends a one-day range.
    if (!m_mulai.isValid() || m_akhir.isValid() || hari < m_mulai) {
        m_mulai = hari;
        m_akhir = QDate();
    } else {
        m_akhir = hari;
    }
    tandai();
}

std::optional<std::pair<QDate, QDate>> DateRangeDialog::rentang() const
{
    if (!m_mulai.isValid() || !m_akhir.isValid())
        return std::nullopt;
    return std::make_pair(m_mulai, m_akhir);
}

void DateRangeDialog::tandai()
{
    // Runs on every pick, so days marked for an earlier range do not stay marked.
    m_kalender->setDateTextFormat(QDate(), QTextCharFormat()); // clears every marked day
    if (m_mulai.isValid()) {
        QTextCharFormat f;
        f.setBackground(m_warna.lighter(170));
        // With only a start chosen, that one day is marked.
        const QDate akhir = m_akhir.isValid() ? m_akhir : m_mulai;
        for (QDate d = m_mulai; d <= akhir; d = d.addDays(1))
            m_kalender->setDateTextFormat(d, f);
    }
    // Month names come from the C locale, so they read the same on every machine.
    const QLocale c = QLocale::c();
    const QString fmt = QStringLiteral("dd MMM yyyy");
    if (!m_mulai.isValid())
        m_ringkas->setText(QStringLiteral("Pilih tanggal mulai"));
    else if (!m_akhir.isValid())
        m_ringkas->setText(c.toString(m_mulai, fmt) + QStringLiteral(" - pilih tanggal akhir"));
    else
        m_ringkas->setText(c.toString(m_mulai, fmt) + QStringLiteral(" - ") + c.toString(m_akhir, fmt));
    // Simpan works only while rentang has both ends.
    m_simpan->setEnabled(rentang().has_value());
}

std::optional<std::pair<QDate, QDate>> DateRangeDialog::tanya(const QDate &pertama, const QDate &terakhir,
                                                              const QColor &warna, QWidget *parent)
{
    DateRangeDialog dlg(pertama, terakhir, warna, parent);
    // Batal or closing the window gives nothing, even when a whole range had been picked.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.rentang();
}
