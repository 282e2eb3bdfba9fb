#pragma once
// The folders the program writes to. Tests point them all under one temporary root.
#include <QString>

class Paths {
public:
    static QString appSupportDir(); // database, preference file
    static QString documentsDir();  // receipt and report images
    static QString downloadsDir();  // narrow-layout backups

    // Tests: all three become sub-folders of root; empty restores the platform's folders.
    static void setRoot(const QString &root);
};
