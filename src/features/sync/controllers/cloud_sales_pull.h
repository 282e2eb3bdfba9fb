#pragma once
// Writing the sales pulled from the cloud service into this PC's tables. Only this shop's
// whole rows are taken: the service may hand back sales of another shop or rows it lost
// columns of, and such a sale would count in this shop's turnover or be stored again at every pull.
#include <QJsonArray>
#include <QString>

class Database;

struct CloudSalesPullHasil {
    int disimpan = 0; // sales newly stored
    int ditolak = 0;  // sale rows refused: another shop, no id, a required column missing
};

namespace CloudSalesPull {
// In one transaction: each sale of idTenant with an id and every required column, marked
// is_sync 1, inserted unless a sale with its id is present; then the lines of this shop whose
// sale is present. Throws when a write fails; nothing is written then.
CloudSalesPullHasil terapkan(Database &db, const QJsonArray &sales, const QJsonArray &lines, const QString &idTenant);
} // namespace CloudSalesPull
