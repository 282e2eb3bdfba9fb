#pragma once
// The question the goods panel asks before it saves a price rule that was changed elsewhere
// while the owner changed it too: the value stored now, or his.
#include "features/product/controllers/product_detail_form_state.h"

#include <QDialog>
#include <optional>

class QPushButton;

class AturanBentrokDialog : public QDialog {
    Q_OBJECT
public:
    enum class Pilihan { Milik, Tersimpan };

    explicit AturanBentrokDialog(const BentrokAturan &bentrok, QWidget *parent = nullptr);

    // None when the dialog was left without choosing (Esc, the window's close button).
    std::optional<Pilihan> pilihan() const { return m_pilihan; }

private:
    QPushButton *tombol(const QString &text, const QString &objectName, bool utama);

    std::optional<Pilihan> m_pilihan;
};
