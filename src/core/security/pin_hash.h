#pragma once
// The stored form of users' PINs, the same on every installation (client tills copy the
// master's accounts as they are and check PINs locally):
//
//   pbkdf2-sha256$<iterations>$<salt, base64>$<digest, base64>
//
// PBKDF2-HMAC-SHA-256 with a fresh random 16-byte salt for every PIN set and a 32-byte digest.
#include <QString>

class PinHash {
public:
    static inline const QString kFunction = QStringLiteral("pbkdf2-sha256");
    // About 150 ms per check on the shop PCs (see bench/bench_pin_hash.cpp).
    static constexpr int kIterations = 100000;
    // A new PIN has at least this many digits; a shorter one stored earlier keeps working
    // until it is changed.
    static constexpr int kMinDigits = 4;
    static inline const QString kTerlaluPendek = QStringLiteral("PIN minimal 4 angka.");

    // The stored form of `pin`; empty when `pin` is empty (an empty PIN is never stored).
    static QString hash(const QString &pin);
    static QString hash(const QString &pin, int iterations);
    // True exactly when `stored` is a well-formed stored text and `pin` gives its digest.
    // An empty PIN or an empty/NULL/malformed stored text never matches.
    static bool verify(const QString &pin, const QString &stored);
    // Whether two PINs kept as typed are the same, in a time that tells neither where they
    // differ nor how long the stored one is (both are hashed to one length first).
    static bool samaTeks(const QString &a, const QString &b);
    // Whether `stored` has the layout above (function, salt, digest, and between 1,000
    // iterations and the program's own kIterations).
    static bool isStoredForm(const QString &stored);
    // Older builds kept a PIN as typed: 1 to 8 digits (spaces around it aside).
    static constexpr int kMaxTypedDigits = 8;
    static bool isTypedForm(const QString &text);
};
