/*
 * Builds the pairing answer as one JSON object and hands it out in pieces. On its first call
 * berikutnya opens a database of its own through the reader and, unless the plain form was chosen,
 * makes a compressor. Each call then fills text through baca and returns it as it is or as
 * compressed output. baca keeps its place in m_tabel: -1 writes the object's head, each table
 * index steps one prepared statement row by row, and kJumlahTabel closes the object. The statement
 * stays open between calls, so one table can span several pieces.
 */
#include "features/lan/controllers/aliran_ping.h"

#include "features/lan/controllers/lan_json.h"
#include "features/lan_client/controllers/lan_deflate.h"

#include <sqlite3.h>
#include <stdexcept>

namespace {

// The answer's keys and their tables, in the order the client's connect reads them.
constexpr std::pair<const char *, const char *> kDaftar[] = {
    {"users", "users"},       {"barang", "table_barang"}, {"kemasan", "table_kemasan"},
    {"harga", "table_harga"}, {"member", "table_member"}, {"pengaturan", "table_pengaturan"},
};
// Six tables, so m_tabel runs from 0 to 6, and 7 marks a closed object.
constexpr int kJumlahTabel = int(std::size(kDaftar));

} // namespace

AliranPing::AliranPing(Database::Reader reader, Bentuk bentuk) : m_reader(std::move(reader)), m_bentuk(bentuk) {}

AliranPing::~AliranPing()
{
    tutupStatement();
}

void AliranPing::tutupStatement()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

qint64 AliranPing::panjangTeks() const
{
    return m_padat ? m_padat->panjangTeks() : m_panjangPolos;
}

quint32 AliranPing::crc() const
{
    return m_padat ? m_padat->crc() : 0;
}

void AliranPing::baca(QByteArray &teks)
{
    if (m_tabel < 0) {
        QByteArray awal = LanJson::objek({
            {QStringLiteral("status"), LanJson::teks(QStringLiteral("success"))},
            {QStringLiteral("message"), LanJson::teks(QStringLiteral("Berhasil terhubung ke Master!"))},
        });
        // Drops the head's closing brace so each table's array can follow after a comma; the brace
        // is appended once every table is done.
        awal.chop(1);
        teks.append(awal);
        m_tabel = 0;
    }
    // The size is checked before each row, so a piece can pass kPotongan by its last row;
    // berikutnya reserves 64 KB beyond kPotongan for this.
    while (m_tabel < kJumlahTabel && teks.size() < kPotongan) {
        if (!m_stmt) {
            const QString sql = QStringLiteral("SELECT * FROM ") + QLatin1String(kDaftar[m_tabel].second);
            if (m_db->beforeStatement)
                m_db->beforeStatement(sql);
            const QByteArray utf8 = sql.toUtf8();
            if (sqlite3_prepare_v2(m_db->handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr) !=
                SQLITE_OK) {
                const QString pesan = QString::fromUtf8(sqlite3_errmsg(m_db->handle()));
                // The statement is finalized before throwing so that m_stmt never holds one that
                // failed.
                tutupStatement();
                throw DbError(pesan + QStringLiteral(" (") + sql + QLatin1Char(')'));
            }
            teks.append(',');
            teks.append(LanJson::teks(QLatin1String(kDaftar[m_tabel].first)));
            teks.append(":[");
            // The owner's PIN stays on the master.
            m_kunci = LanJson::kunciKolom(m_stmt, {QStringLiteral("pin_pairing")});
            m_barisPertama = true;
        }
        while (teks.size() < kPotongan) {
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_DONE) {
                teks.append(']');
                tutupStatement();
                ++m_tabel;
                break;
            }
            if (rc != SQLITE_ROW) {
                const QString pesan = QString::fromUtf8(sqlite3_errmsg(m_db->handle()));
                tutupStatement();
                throw DbError(pesan, rc);
            }
            if (!m_barisPertama)
                teks.append(',');
            m_barisPertama = false;
            LanJson::tambahBaris(teks, m_stmt, m_kunci);
        }
    }
    if (m_tabel == kJumlahTabel) {
        teks.append('}');
        // With m_tabel past kJumlahTabel, later calls to baca append nothing, and berikutnya takes
        // this value as the answer's end.
        m_tabel = kJumlahTabel + 1;
    }
}

QByteArray AliranPing::berikutnya()
{
    if (m_selesai)
        return {};
    if (!m_db) {
        m_db = std::make_unique<Database>();
        m_reader.open(*m_db);
        if (m_bentuk != Bentuk::polos)
            m_padat = std::make_unique<LanDeflate::Penulis>(0, m_bentuk == Bentuk::gzip);
    }
    QByteArray teks;
    teks.reserve(kPotongan + 64 * 1024);
    // A piece holds something to send: the compressor may keep a small piece's text back.
    QByteArray keluar;
    // Repeats because the compressor can keep a short piece's text back and yield nothing.
    while (keluar.isEmpty()) {
        if (m_tabel > kJumlahTabel) {
            m_selesai = true;
            tutupStatement();
            m_db.reset();
            if (m_padat)
                keluar = m_padat->selesai();
            break;
        }
        teks.resize(0);
        baca(teks);
        if (!m_padat) {
            m_panjangPolos += teks.size();
            keluar = teks;
        } else {
            m_padat->tulis(teks);
            keluar = m_padat->ambil();
        }
    }
    return keluar;
}
