#pragma once
// The rights object of an account: ten keys, each granting one menu when it holds the
// boolean true. Stored as compact JSON text with all ten keys in a fixed order.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace HakAkses {

using Peta = QMap<QString, bool>;

// pos, riwayat, barang, stok, member, kasbon, pembelian, pengeluaran, laporan, setting
const QStringList &keys();
// The check box caption in the user form ("Kasir (Penjualan)").
QString caption(const QString &key);
// The word in the list's summary ("Kasir").
QString kata(const QString &key);

// All ten keys false.
Peta kosong();
// All ten keys true (the owner's record).
Peta semua();
// The object's own keys, each true only when its value is the boolean true; nullopt-like
// `ok` false when the text is missing or not a JSON object.
Peta decode(const QVariant &text, bool *ok = nullptr);
// {"pos":true,"riwayat":false,...}: all ten keys in order, false where missing.
QString encode(const Peta &rights);
// "Tidak ada akses", "Semua Fitur (Full Akses)" or the held words joined by ", ".
QString ringkasan(const Peta &rights);

} // namespace HakAkses
