#pragma once
// The goods list seen through a search text: rows whose name holds the text, ignoring case,
// in the list's own order. A goods row without a name shows only while the text is empty.
#include <QSortFilterProxyModel>

class BarangListModel;

class NamaBarangFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit NamaBarangFilter(BarangListModel *source, QObject *parent = nullptr);

    void setCari(const QString &text);
    QString cari() const { return m_cari; }
    BarangListModel *barangModel() const { return m_source; }
    // `cariKecil` already in lower case.
    static bool cocok(const QString &nama, const QString &cariKecil);
    // The source row of a row of this view.
    int barisAsal(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    BarangListModel *m_source;
    QString m_cari;
};
