#pragma once
// "Tentang Aplikasi": the product, its release notes and the ways to reach its team.
#include <QColor>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;

class AboutScreen : public QWidget {
    Q_OBJECT
public:
    explicit AboutScreen(QWidget *parent = nullptr);

    struct Kontak {
        QString caption;
        QString shown;
        QString icon;
        QString url;
    };
    static const QList<Kontak> &kontak();
    static inline const QString kPesanWA = QStringLiteral("Halo Admin Tendrel, saya butuh bantuan.");
    // The web click-to-chat address for the stored support number.
    static QString alamatWA(const QString &nomor);

    // Opens the address; "Gagal" when nothing opened it.
    static void _launchUrl(const QString &address);

private:
    QWidget *_buildInfoTile(const QString &icon, const QString &caption, const QString &shown,
                            std::function<void()> onTap, QWidget *parent);
    QLabel *_buildBulletPoint(const QString &title, const QString &description, QWidget *parent);
    void hubungiWA();

    QColor m_primary;
    bool m_dark = false;
};
