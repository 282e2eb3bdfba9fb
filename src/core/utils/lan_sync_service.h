#pragma once
// A client till's road to its master: the send queue and the shop-profile pull.
#include <QObject>
#include <QString>
#include <QVariantMap>

enum class LanKirimHasil { sukses, ditolak, tidakTerjangkau, tidakAda };

// What one resend run of the queue did.
struct LanSyncRingkasan {
    int berhasil = 0;
    int gagal = 0;
    int sisa = 0;
    bool masterTakTerjangkau = false;
};

class LanSyncService {
public:
    static bool isClientMode();
    // Queues one item for the master (kind "transaksi" or "shift"). Throws on failure.
    static void enqueue(const QString &idTransaksi, const QString &noFaktur, const QVariantMap &payload,
                        const QString &jenis = QStringLiteral("transaksi"));
    static LanKirimHasil kirim(const QString &idTransaksi);
    // Items not yet delivered to the master.
    static int jumlahBelumTerkirim();
    // Resends every item not yet delivered, oldest first.
    static LanSyncRingkasan syncSemua();
};

class LanProfileSync {
public:
    // true when a shop profile came from the master; never throws.
    static bool tarikDariMaster(bool paksa = false);
};
