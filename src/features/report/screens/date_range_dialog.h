#pragma once
// A date-range picker: the first day picked starts the range, the next one ends it (the same
// day twice is a one-day range). Nothing is preselected; "Simpan" needs a whole range.
#include <QColor>
#include <QDate>
#include <QDialog>
#include <optional>
#include <utility>

class QCalendarWidget;
class QLabel;
class QPushButton;

class DateRangeDialog : public QDialog {
    Q_OBJECT
public:
    DateRangeDialog(const QDate &pertama, const QDate &terakhir, const QColor &warna, QWidget *parent = nullptr);

    // A day picked on the calendar (a click, or Enter on the selected day).
    void pilih(const QDate &hari);
    std::optional<std::pair<QDate, QDate>> rentang() const;

    QCalendarWidget *kalender() const { return m_kalender; }
    QPushButton *tombolSimpan() const { return m_simpan; }
    QPushButton *tombolBatal() const { return m_batal; }

    // Shows the picker; none when it was left without a range.
    static std::optional<std::pair<QDate, QDate>> tanya(const QDate &pertama, const QDate &terakhir,
                                                        const QColor &warna, QWidget *parent);

private:
    void tandai();

    QCalendarWidget *m_kalender;
    QLabel *m_ringkas;
    QPushButton *m_simpan;
    QPushButton *m_batal;
    QColor m_warna;
    QDate m_mulai;
    QDate m_akhir;
};
