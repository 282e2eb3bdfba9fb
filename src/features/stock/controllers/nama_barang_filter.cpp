/*
 * Filters BarangListModel rows by a lower-cased search text kept in m_cari. setCari refilters only
 * when the text actually changes, and every change signal from the source refilters too; barisAsal
 * maps a visible row back to the source row.
 */
#include "features/stock/controllers/nama_barang_filter.h"

#include "features/product/controllers/barang_list_model.h"

NamaBarangFilter::NamaBarangFilter(BarangListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_source(source)
{
    setSourceModel(source);
    // A reload replaces the whole list: re-apply the search to the new rows.
    connect(source, &BarangListModel::changed, this, [this] { invalidateFilter(); });
}

void NamaBarangFilter::setCari(const QString &text)
{
    // The search is stored lower-cased, so "Gula" and "gula" are the same search and the second
    // does not refilter; each row then needs only one toLower, on its name.
    const QString needle = text.toLower();
    if (needle == m_cari)
        return;
    m_cari = needle;
    invalidateFilter();
}

int NamaBarangFilter::barisAsal(int row) const
{
    return mapToSource(index(row, 0)).row();
}

bool NamaBarangFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return m_cari.isEmpty() || cocok(m_source->text(sourceRow, QStringLiteral("nama_barang")), m_cari);
}

bool NamaBarangFilter::cocok(const QString &nama, const QString &cariKecil)
{
    return cariKecil.isEmpty() || nama.toLower().contains(cariKecil);
}
