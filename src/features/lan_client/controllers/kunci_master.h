#pragma once
// The key the master gave this till when it first showed the right PIN, kept in the device
// settings and sent beside X-Lan-Pin with every request: the master knows the till by it
// whatever address it has today. Without one the till asks for one.
class QNetworkRequest;
class QNetworkReply;

namespace KunciMaster {
// Sets the key header on a request to the master.
void pasang(QNetworkRequest &request);
// Keeps a key the master sent with its answer.
void simpan(const QNetworkReply &reply);
} // namespace KunciMaster
