#pragma once
// The customers page: title bar, the customer list and the round add button. As tab 7 of the
// main layout its back arrow does nothing; pushed from the home menu it goes back one screen.
#include "features/member/screens/member_add_dialog.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

class MemberController;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The controller's customer list as rows for the list view.
class MemberListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, BadgeRole, TitleRole, SubtitleRole, KasbonRole, RowRole };
    explicit MemberListModel(MemberController *controller, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    MemberController *m_c;
};

class MemberListScreen : public QWidget {
    Q_OBJECT
public:
    explicit MemberListScreen(bool asTab = false, QWidget *parent = nullptr);

    MemberController *controller() const { return m_controller; }
    QListView *list() const { return m_list; }
    MemberListModel *model() const { return m_model; }
    // The add dialog, while it is open.
    MemberAddDialog *addDialog() const { return m_dialog; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildAppBar();
    void updateBody();
    void _showAddMemberDialog();
    void applyColours();

    MemberController *m_controller;
    bool m_asTab;
    QWidget *m_appBar = nullptr;
    QStackedWidget *m_body = nullptr;
    QListView *m_list = nullptr;
    MemberListModel *m_model = nullptr;
    QPushButton *m_fab = nullptr;
    QProgressBar *m_loading = nullptr;
    QPointer<MemberAddDialog> m_dialog;
};
