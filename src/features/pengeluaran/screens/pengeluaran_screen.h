#pragma once
// "Catat Pengeluaran": the expenses taken from the drawer, one card each, and the button that
// records a new one. Tab 9 of the main layout and a page of the home menu.
#include <QVariantMap>
#include <QWidget>

class PengeluaranController;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class PengeluaranScreen : public QWidget {
    Q_OBJECT
public:
    explicit PengeluaranScreen(const QVariantMap &args = {}, QWidget *parent = nullptr);

    PengeluaranController *controller() const { return m_controller; }
    // Clears the fields and opens the add dialog (modal).
    void _showTambahDialog();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildKartu(const QVariantMap &row, QWidget *parent);
    void rebuild();
    void tambahKartuBerikut();
    void tempatkanTombol();

    PengeluaranController *m_controller;
    bool m_asTab;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QWidget *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_listArea;
    QVBoxLayout *m_listLayout;
    QPushButton *m_fab;
    int m_dibangun = 0;
};
