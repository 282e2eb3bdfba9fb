#pragma once
// A client till's request as the program serves it: over HTTP on the loopback interface to the
// process's running LAN server, whose routes answer from the server's own thread after the
// background writer. The server starts on first use, on a port the system picks.
#include "core/database/database_helper.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan/controllers/local_server_controller.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace LanLewatServer {

inline constexpr char kPin[] = "135790";

// Starts the server unless it runs; gives the LAN PIN the master holds (set when it had none).
inline QString mulai()
{
    // The server's routes use the file the program has open.
    DatabaseHelper::instance().database();
    QString pin = Preferences::getString(QStringLiteral("lan_pin"));
    if (pin.isEmpty()) {
        pin = QString::fromLatin1(kPin);
        Preferences::setValue(QStringLiteral("lan_pin"), pin);
    }
    if (LocalServerController::portBerjalan() == 0) {
        LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
        Registry::put<LocalServerController>()->startServer();
    }
    return pin;
}

// One request with the master's PIN; status 0 when no answer came within the till's own wait.
// What the master does after a write on the window's thread (its messages, its lists) has run
// when this returns: it is queued there before the answer goes out.
inline JawabanRute kirim(const QByteArray &method, const QString &path, const QByteArray &body = {})
{
    const QString pin = mulai();
    QNetworkAccessManager nam;
    QNetworkRequest req(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(LocalServerController::portBerjalan()).arg(path)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setRawHeader("X-Lan-Pin", pin.toUtf8());
    QNetworkReply *reply = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(LanRoutes::kBatasJawabMs + 10000, &loop, &QEventLoop::quit);
    loop.exec();
    JawabanRute j{0, {}, {}};
    if (reply->isFinished()) {
        j.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        j.contentType = reply->rawHeader("Content-Type");
        j.body = reply->readAll();
    }
    reply->deleteLater();
    QCoreApplication::sendPostedEvents();
    return j;
}

inline JawabanRute simpanTransaksi(const QByteArray &body)
{
    return kirim("POST", QStringLiteral("/api/simpan_transaksi"), body);
}

inline JawabanRute simpanShift(const QByteArray &body)
{
    return kirim("POST", QStringLiteral("/api/simpan_shift"), body);
}

} // namespace LanLewatServer
