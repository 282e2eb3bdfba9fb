#pragma once
// The views that show one shift's figures, and the small pieces the shift dialogs share.
#include "features/shift/controllers/shift_figures.h"

#include <QFrame>
#include <QVariantMap>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ShiftUi {
// One line of a figure: label left in dark grey, value right (dark grey unless warna).
QWidget *barisUang(const QString &label, const QString &nilai, int size = 13, bool tebal = false,
                   const QColor &warna = {}, QWidget *parent = nullptr);
// An amount field with the "Rp " prefix and the shift formatter.
QLineEdit *fieldUang(bool besar, QWidget *parent = nullptr);
// The field in its framed row with the prefix in front.
QWidget *bingkaiUang(QLineEdit *field, bool besar, QWidget *parent = nullptr);
// A tinted, bordered box around a row of icon and text.
QFrame *kotak(const QColor &warna, QWidget *parent = nullptr);
QString css(const QColor &c);
} // namespace ShiftUi

// The summary lines in a light grey box; the highlighted total in a green box of its own.
class ShiftRingkasanView : public QFrame {
    Q_OBJECT
public:
    explicit ShiftRingkasanView(const QList<ShiftBaris> &baris, QWidget *parent = nullptr);
};

// The breakdown of credit sales, instalments, repayments and expenses; read once when built.
class ShiftRincianView : public QWidget {
    Q_OBJECT
public:
    explicit ShiftRincianView(const QVariantMap &shift, QWidget *parent = nullptr);
    // The customer of a breakdown row: name, else number, else "Umum".
    static QString member(const QVariantMap &item);
};

// The collapsible tile around the breakdown. Closed at first; every opening builds a new
// breakdown, so it is read again.
class ShiftRincianTile : public QWidget {
    Q_OBJECT
public:
    explicit ShiftRincianTile(const QVariantMap &shift, QWidget *parent = nullptr);
    bool terbuka() const { return m_view != nullptr; }
    QToolButton *tombol() const { return m_tombol; }
    void setTerbuka(bool open);

private:
    QVariantMap m_shift;
    QToolButton *m_tombol;
    ShiftRincianView *m_view = nullptr;
};

// The body of a closed shift: times, the stored summary, the count and handover, notes and
// the breakdown.
class ShiftDetailBody : public QWidget {
    Q_OBJECT
public:
    explicit ShiftDetailBody(const QVariantMap &shift, QWidget *parent = nullptr);
    // "Pas" / "Lebih Rp x" / "Kurang Rp x" of a stored difference.
    static QString teksSelisih(double selisih);
};
