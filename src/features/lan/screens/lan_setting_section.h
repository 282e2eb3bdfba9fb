#pragma once
// The pairing panel: the master's LAN address and PIN as text and as a QR code that a client
// till reads at its login screen.
#include <QPointer>
#include <QString>
#include <QWidget>

class LocalServerController;
class QLabel;
class QStackedWidget;

// Paints one QR code (error correction L, smallest version that fits) into its square.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    explicit QrCodeView(int side, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    // Modules per side of the current code (0 when nothing could be encoded).
    int modules() const { return m_modules; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_modules = 0;
    QVector<bool> m_bits;
};

class LanSettingSection : public QWidget {
    Q_OBJECT
public:
    explicit LanSettingSection(QWidget *parent = nullptr);

    // The text of the QR code: address, "|8080|", PIN.
    static QString teksPairing(const QString &ip, const QString &pin);

    QLabel *waitingLabel() const { return m_waiting; }
    QWidget *detailView() const { return m_detail; }
    QrCodeView *qrView() const { return m_qr; }
    QWidget *qrBox() const { return m_qrBox; }
    // What staff see in the code's place.
    QLabel *qrTertutup() const { return m_qrTertutup; }
    QLabel *ipLine() const { return m_ipLine; }
    QLabel *pinLine() const { return m_pinLine; }
    bool menampilkanDetail() const;

private:
    QWidget *buildHeader();
    QWidget *buildDetail();
    void refresh();

    QPointer<LocalServerController> m_server;
    QStackedWidget *m_body = nullptr;
    QLabel *m_waiting = nullptr;
    QWidget *m_detail = nullptr;
    QWidget *m_qrBox = nullptr;
    QrCodeView *m_qr = nullptr;
    QLabel *m_qrTertutup = nullptr;
    QLabel *m_ipLine = nullptr;
    QLabel *m_pinLine = nullptr;
};
