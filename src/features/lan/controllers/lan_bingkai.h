#pragma once
// The pairing answer in compressed frames, this program's own content encoding between a
// master and its client tills.
//
// The JSON is cut into pieces of at most a few megabytes, each compressed on its own as soon as
// it is written, so the master never holds the whole text: only the compressed answer and one
// piece. The body is a run of frames, each a 4-byte big-endian length followed by that many
// bytes of qCompress output (its own 4-byte size, then a zlib stream with its checksum), and it
// ends with a frame of length 0. A body cut short or bent anywhere is refused whole.
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace LanBingkai {

// The Accept-Encoding / Content-Encoding token of this form.
inline constexpr char kEncoding[] = "x-tendrel-zframes";
// The master's piece of JSON before compression.
inline constexpr qsizetype kPotongan = 2 * 1024 * 1024;
// The largest piece a client takes: room for a master that cuts larger pieces, none for a size
// that only a bent frame would declare.
inline constexpr qsizetype kBatasPotongan = 64 * 1024 * 1024;

// Collects text written bit by bit and packs each whole piece into a frame as it fills up.
class Penulis {
public:
    // `cadangan` reserves room for the compressed answer up front (see handlePing).
    explicit Penulis(qsizetype potongan = kPotongan, qsizetype cadangan = 0);
    // Where the text is appended; what is already packed has left it.
    QByteArray &teks() { return m_teks; }
    // Packs every whole piece written so far. Throws std::runtime_error when compression fails.
    void kemasYangPenuh();
    // Packs the rest, closes the run and hands over the body; the writer is empty afterwards.
    QByteArray selesai();

private:
    void kemas(const char *data, qsizetype size);

    qsizetype m_potongan;
    QByteArray m_teks;
    QByteArray m_hasil;
};

// The text of a framed body; none for a body that is cut short, has a bent frame, a piece
// larger than kBatasPotongan, or anything after its closing frame.
std::optional<QByteArray> buka(QByteArrayView body);

// The length of the text of a framed body, read off its frames without opening them; none for
// a body that buka() refuses for its frames.
std::optional<qint64> panjangTeks(QByteArrayView body);

// Opens a framed body one piece at a time, so its text is sent on without ever being whole.
class Pembaca {
public:
    // Takes the body; one that panjangTeks() refuses gives no piece.
    explicit Pembaca(QByteArray body);
    // The text's length; -1 for a refused body.
    qint64 panjang() const { return m_panjang; }
    // The next piece; empty after the last. Throws std::runtime_error when a piece does not open
    // to its declared size.
    QByteArray berikutnya();

private:
    QByteArray m_body;
    qint64 m_panjang = -1;
    qsizetype m_pos = 0;
};

} // namespace LanBingkai
