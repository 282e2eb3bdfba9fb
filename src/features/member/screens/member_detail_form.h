/*
 * Declares the panel widget for one selected customer, built around a controller pointer and a
 * copy of that customer's row. The row feeds the points and credit figures and is what Batal
 * restores from. Public getters expose every child widget. The private build helpers create those
 * widgets once, and setEditing, the refresh functions and applyColours then update them in place.
 */
#pragma once
// One customer in the right-hand panel: figures, profile and limits, viewed or edited.
// The entries are the controller's shared form; the figures come from the row given.
#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

class MemberController;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

class MemberDetailForm : public QWidget {
    Q_OBJECT
public:
    MemberDetailForm(MemberController *controller, const QVariantMap &member, QWidget *parent = nullptr);

    // Reads the row's "id" as text, and an empty string when the row has no id. The right panel
    // compares it to decide whether to keep this form.
    QString memberId() const { return m_member.value(QStringLiteral("id")).toString(); }
    const QVariantMap &member() const { return m_member; }
    // Replaces the stored row and redraws the figures.
    void setMember(const QVariantMap &member);
    bool isEditing() const { return m_isEditing; }

    // Widgets, for the tests that drive them.
    QLabel *titleLabel() const { return m_title; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *totalLabel() const { return m_total; }
    QLabel *poinLabel() const { return m_poin; }
    QLabel *kasbonLabel() const { return m_kasbon; }
    QLineEdit *namaField() const { return m_nama; }
    QLineEdit *noWaField() const { return m_noWa; }
    QPlainTextEdit *alamatField() const { return m_alamat; }
    QComboBox *kategoriField() const { return m_kategori; }
    QLineEdit *limitField() const { return m_limit; }
    QLineEdit *kategoriView() const { return m_kategoriView; }
    QLineEdit *limitView() const { return m_limitView; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *batalButton() const { return m_batal; }
    QPushButton *simpanButton() const { return m_simpan; }

private:
    QCoro::Task<> simpan();
    QWidget *buildHeader();
    QWidget *buildFigures(QWidget *parent);
    QWidget *buildProfile(QWidget *parent);
    QWidget *buildAuthority(QWidget *parent);
    QWidget *buildBottomBar();
    void setEditing(bool editing);
    void refreshFigures();
    void refreshViewFields();
    void applyColours();

    // Source of the shared form fields, the total and the saving flag; it is used for every save
    // and reselect.
    MemberController *m_controller;
    // Snapshot of the selected row. It supplies points and credit, and Batal hands it back to
    // selectMember.
    QVariantMap m_member;
    bool m_isEditing = false;

    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_poin = nullptr;
    QLabel *m_kasbon = nullptr;
    QLineEdit *m_nama = nullptr;
    QLineEdit *m_noWa = nullptr;
    QPlainTextEdit *m_alamat = nullptr;
    // Each slot is a two-page stack: page 0 is the read-only view and page 1 the editor.
    QStackedWidget *m_kategoriSlot = nullptr;
    QStackedWidget *m_limitSlot = nullptr;
    QComboBox *m_kategori = nullptr;
    // Created as a LimitLineEdit and kept through its QLineEdit base.
    QLineEdit *m_limit = nullptr;
    QLineEdit *m_kategoriView = nullptr;
    QLineEdit *m_limitView = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_batal = nullptr;
    QPushButton *m_simpan = nullptr;
};
