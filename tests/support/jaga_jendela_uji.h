#pragma once
// Around one user action in a test: every statement that may wait for the file and runs on
// the window's thread meanwhile is recorded, and the test fails on it.
#include "core/database/jaga_jendela.h"

#include <QStringList>

class TanpaTungguDiJendela {
public:
    TanpaTungguDiJendela() { JagaJendela::aktifkan(true); }
    ~TanpaTungguDiJendela() { JagaJendela::aktifkan(false); }
    TanpaTungguDiJendela(const TanpaTungguDiJendela &) = delete;
    TanpaTungguDiJendela &operator=(const TanpaTungguDiJendela &) = delete;

    QStringList tercatat() const { return JagaJendela::tercatat(); }
    bool bersih() const { return tercatat().isEmpty(); }
    QByteArray laporan() const { return ("di jendela: " + tercatat().join(QStringLiteral(" | "))).toUtf8(); }
};

// QVERIFY2 with what ran on the window's thread.
#define VERIFY_JENDELA_BERSIH(jaga) QVERIFY2((jaga).bersih(), (jaga).laporan().constData())
