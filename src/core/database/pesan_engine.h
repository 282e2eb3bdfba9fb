#pragma once
// A short Indonesian reason for a failure of the database engine (or of a workbook's XML),
// for the messages the user reads. The engine's own English text goes to the console, where
// it helps whoever looks into the failure; the program's own Indonesian messages pass as
// they are.
#include <QString>
#include <exception>

namespace PesanEngine {

QString alasan(const std::exception &e);
// `code` is SQLite's result code (0 when the failure is not the engine's).
QString alasan(const QString &detail, int code);

} // namespace PesanEngine
