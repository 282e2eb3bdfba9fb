/*
 * Sends a JSON POST and reduces its end to a CloudAnswer: an HTTP status with its body, or an
 * error text for a bad address, a timeout or a transport failure. A single-shot timer owned by the
 * reply aborts the request, and a shared flag lets the finished handler tell that abort apart. The
 * other helpers parse the body and read its fields.
 */
#include "core/cloud/cloud_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace CloudRequest {

QUrl address(const QString &base, const QString &path)
{
    const QString b = base.trimmed();
    // A blank base gives an invalid QUrl, which post() answers with an error.
    if (b.isEmpty())
        return {};
    return QUrl(b + path);
}

void post(QNetworkAccessManager *nam, const QUrl &url, const QByteArray &jsonBody, int timeoutMs, QObject *context,
          std::function<void(const CloudAnswer &)> done)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        CloudAnswer a;
        a.error = QStringLiteral("Alamat cloud tidak valid: ") + url.toString();
        // Answered later like every request, so callers see one order of events.
        QMetaObject::invokeMethod(
            context, [done, a] { done(a); }, Qt::QueuedConnection);
        return;
    }

    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = nam->post(req, jsonBody);

    auto timedOut = std::make_shared<bool>(false);
    // Parented to the reply, the timer is deleted with it and cannot fire after the reply is gone.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    timer->start(timeoutMs);

    QObject::connect(reply, &QNetworkReply::finished, context, [reply, timedOut, timeoutMs, done] {
        // deleteLater keeps the reply readable for the rest of this handler.
        reply->deleteLater();
        CloudAnswer a;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int err = int(reply->error());
        // Codes below 200 are failures of the connection itself; above that Qt only names the
        // HTTP status the service answered with.
        const bool transportFailed = err > 0 && err < 200;
        // Checked first: the abort sets OperationCanceledError, which would otherwise be reported
        // as an ordinary transport failure.
        if (*timedOut) {
            a.error = QStringLiteral("Waktu tunggu habis (%1 detik)").arg(timeoutMs / 1000.0);
        } else if (status.isValid() && !transportFailed) {
            a.answered = true;
            a.httpStatus = status.toInt();
            a.body = reply->readAll();
        } else {
            a.error = reply->errorString();
        }
        done(a);
    });
}

QJsonObject readObject(const QByteArray &body)
{
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &pe);
    if (pe.error != QJsonParseError::NoError)
        throw CloudError(QStringLiteral("Jawaban server bukan JSON: ") + pe.errorString());
    if (!doc.isObject())
        throw CloudError(QStringLiteral("Jawaban server bukan objek JSON"));
    return doc.object();
}

bool isSuccess(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("status")).toString() == QLatin1String("success");
}

QString message(const QJsonObject &answer)
{
    const QJsonValue m = answer.value(QStringLiteral("message"));
    if (m.isString())
        return m.toString();
    if (m.isUndefined() || m.isNull())
        return {};
    // A non-string message, such as 42 or an object, is written as compact JSON by wrapping it in
    // an array and cutting off the brackets.
    return QString::fromUtf8(QJsonDocument(QJsonArray{m}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

QString httpFailure(int status)
{
    return QStringLiteral("server Cloud menjawab HTTP %1").arg(status);
}

} // namespace CloudRequest
