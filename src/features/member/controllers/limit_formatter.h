#pragma once
// The credit-limit entry's input rule: like a money field, but a leading minus sign is kept,
// because -1 stands for "no limit".
#include "core/money/currency_input_formatter.h"

#include <QString>

namespace LimitFormatter {
// The value the entry shows after an edit from oldValue to newValue.
TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue);

// What the read-only panel shows for a limit entry: "Bebas Kasbon" for -1 (also for text that
// holds no number), "Tidak Boleh Hutang" for 0, otherwise the amount as money text.
QString tampilan(const QString &limitText);
} // namespace LimitFormatter
