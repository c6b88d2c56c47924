/*
 * Reports whether the system says the network is down.
 */
#include "platform/Connection.h"

#include <QNetworkInformation>

namespace vqx {

bool NoNetworkConnection() {
    if (!QNetworkInformation::instance() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    const QNetworkInformation* info = QNetworkInformation::instance();
    // Only Disconnected counts; Unknown, Local, Site and Online all give false.
    return info && info->reachability() == QNetworkInformation::Reachability::Disconnected;
}

} // namespace vqx
