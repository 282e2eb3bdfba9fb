#pragma once
// Builders of the user dialog's parts: the list of cards, the rights summary, the delete
// confirmation and the add/edit form.
#include "features/user/hak_akses.h"

#include <QColor>
#include <QVariantMap>
#include <optional>

class QWidget;
class UserController;

class UserHelper {
public:
    // The list, rebuilt whenever the controller's list or loading flag changes.
    static QWidget *buildUserList(UserController *controller, const QColor &primary, QWidget *parent = nullptr);
    static QString buildAksesSummary(const HakAkses::Peta &rights);
    static void konfirmasiHapus(UserController *controller, const QVariantMap &user);
    // Opens the form; when it closes with SIMPAN DATA the save starts.
    static void showUserFormDialog(UserController *controller, const std::optional<QVariantMap> &user = std::nullopt,
                                   QWidget *parent = nullptr);
};
