#pragma once
// Reads item codes and QR codes from camera frames with zxing-cpp.
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace BarcodeDecoder {
// The codes of one frame in the order found; a code whose text could not be read has none.
QList<std::optional<QString>> decode(const QImage &frame);
} // namespace BarcodeDecoder
