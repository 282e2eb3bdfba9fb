// zxing-cpp 1.4 hands out UTF-8 text with this switch (its default is wide strings).
#define ZX_USE_UTF8 1
#include "core/barcode/barcode_decoder.h"

#include <ZXing/ReadBarcode.h>

namespace BarcodeDecoder {

QList<std::optional<QString>> decode(const QImage &frame)
{
    QList<std::optional<QString>> out;
    if (frame.isNull())
        return out;
    // zxing reads luminance only, so the frame is turned into 8-bit grey. bytesPerLine is passed
    // as the stride because Qt may pad each row.
    const QImage gray = frame.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints)) {
        // An unreadable result still takes a slot, so positions in the list match the codes found.
        if (r.isValid())
            out << std::optional<QString>(QString::fromStdString(r.text()));
        else
            out << std::optional<QString>();
    }
    return out;
}

} // namespace BarcodeDecoder
