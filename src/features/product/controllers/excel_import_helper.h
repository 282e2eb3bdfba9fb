#pragma once
// Fills the catalogue from a workbook: every data row of the first sheet becomes a product
// with its base retail price, all in one transaction.
#include <QCoroTask>
#include <QString>
#include <optional>

class ExcelImportHelper {
public:
    ExcelImportHelper() = delete;

    // File choice, progress dialog, import and its result dialog or error message. The
    // workbook is read off the window's thread while the window goes on; the task ends when
    // the result is shown. A second call while one runs ends at once and does nothing.
    static QCoro::Task<> importExcelBarang();
    static bool sedangMengimpor();

    // A number typed as text the Indonesian way: "." groups thousands and is dropped, ","
    // is the decimal mark, any other character is dropped ("Rp 12.500" -> 12500,
    // "2,5" -> 2.5). Empty when nothing readable is left.
    static std::optional<double> parseAngkaTeks(const QString &text);
};
