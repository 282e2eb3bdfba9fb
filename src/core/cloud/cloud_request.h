#pragma once
// One POST to the cloud service with a limit on the whole request, not only on idle time.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <stdexcept>

class QNetworkAccessManager;
class QObject;

struct CloudAnswer {
    bool answered = false; // the service answered with an HTTP status
    int httpStatus = 0;
    QByteArray body;
    QString error; // why there is no answer
};

namespace CloudRequest {
// Base address from the preferences followed by the path; empty when no address is set.
QUrl address(const QString &base, const QString &path);

// Calls done once when the request ends, unless context is destroyed first.
void post(QNetworkAccessManager *nam, const QUrl &url, const QByteArray &jsonBody, int timeoutMs, QObject *context,
          std::function<void(const CloudAnswer &)> done);

// The JSON object of an answer; throws CloudError when the body is not one.
QJsonObject readObject(const QByteArray &body);
bool isSuccess(const QJsonObject &answer);
// The answer's "message" as text.
QString message(const QJsonObject &answer);
// Why an answer that came back is no success, for the user: the HTTP status, or the
// answer's own message.
QString httpFailure(int status);

} // namespace CloudRequest

class CloudError : public std::runtime_error {
public:
    explicit CloudError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
