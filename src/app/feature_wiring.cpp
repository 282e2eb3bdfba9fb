#include "app/feature_wiring.h"

#include "features/auth/controllers/auth_controller.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/history/controllers/history_controller.h"
#include "features/kasbon/controllers/kasbon_controller.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/member/controllers/member_controller.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/setting/controllers/device_settings.h"
#include "features/setting/controllers/setting_controller.h"
#include "features/shift/controllers/shift_service.h"
#include "features/sync/controllers/sync_controller.h"
#include "features/product/controllers/product_controller.h"
#include "platform/console.h"
#include "platform/registry.h"

namespace FeatureWiring {

void install()
{
    // Sign-in's neighbours: the shift gate before a cashier's till, the shift close at logout,
    // the profile pull from the master after a login, and the till's controllers, registered
    // for the rest of the run in this order (register-or-reuse).
    auto &auth = AuthController::terpasang();
    auth.gerbangShift = [] { return ShiftService::gerbangShiftLatar(); };
    auth.tutupShiftJikaAda = [] { return ShiftService::tutupShiftJikaAda(); };
    auth.tarikProfil = [] { LanProfileSync::tarikDariMaster(true); };
    auth.daftarkanControllerKasir = [] {
        Registry::put<PosController>();
        Registry::put<HomeController>();
        Registry::put<MainController>();
    };
    AuthController::resetLayanan();

    // The device settings show and store the LAN PIN through the running server, so the
    // pairing panel shows a new PIN at once.
    DeviceSettings::pinLanServer() = [] {
        auto *lan = Registry::find<LocalServerController>();
        return lan ? lan->pinLan() : QString();
    };
    DeviceSettings::simpanPinLanServer() = [](const QString &pin) { Registry::put<LocalServerController>()->simpanPinLan(pin); };

    // A sale this till posted: the history takes the one new row (reading every sale again
    // would freeze the till), the right panel reads its figures again.
    auto &terposting = CheckoutService::pengikutTerposting();
    terposting.clear();
    terposting.append({"riwayat", [](const QString &id) {
                           if (auto *history = Registry::find<HistoryController>())
                               history->terimaPenjualan(id);
                       }});
    terposting.append({"panel kanan", [](const QString &) {
                           if (auto *main = Registry::find<MainController>())
                               main->loadRightPanelData();
                       }});

    // A saved shop profile: the right panel and the till's shop card read the name again.
    auto &profil = SettingController::pengikutTersimpan();
    profil.clear();
    profil.append([] {
        if (auto *home = Registry::find<HomeController>())
            home->loadDashboardData();
    });

    // A cloud download replaced goods and customers: every list of them reads them again, and
    // the till its chosen customer.
    auto &diganti = SyncController::pengikutMasterDiganti();
    diganti.clear();
    diganti.append([] {
        if (auto *members = Registry::find<MemberController>())
            members->muatUlang();
        if (auto *kasbon = Registry::find<KasbonController>())
            kasbon->fetchDebtors();
        if (auto *pos = Registry::find<PosController>()) {
            pos->loadSummaryData();
            if (pos->hasMember())
                pos->refreshSelectedMember(pos->selectedMember.get().value(QStringLiteral("no_wa")).toString());
        }
        if (auto *home = Registry::find<HomeController>())
            home->loadDashboardData();
        if (auto *main = Registry::find<MainController>())
            main->loadRightPanelData();
    });

    // Each figure below is an indexed read of today or of the rows the sales changed: a master
    // applying many client sales must not read its whole history, customers or goods for
    // every one. The sales arrive in batches, so the summaries are read once per batch.
    LanRoutes::setSaatTransaksiClientMasuk([](const QList<TransaksiClientMasuk> &semua) {
        if (auto *pos = Registry::find<PosController>())
            pos->loadSummaryData();
        if (auto *home = Registry::find<HomeController>())
            home->loadDashboardData();
        QStringList noWa;
        QStringList idBarang;
        for (const TransaksiClientMasuk &masuk : semua) {
            if (!masuk.noWaMember.isEmpty() && !noWa.contains(masuk.noWaMember))
                noWa << masuk.noWaMember;
            for (const QString &id : masuk.idBarang)
                if (!idBarang.contains(id))
                    idBarang << id;
        }
        // A client's sale moves a customer's points and credit: the open lists follow.
        if (auto *members = Registry::find<MemberController>())
            for (const QString &n : noWa)
                members->terimaMemberBerubah(n);
        if (auto *kasbon = Registry::find<KasbonController>())
            for (const QString &n : noWa)
                kasbon->terimaMemberBerubah(n);
        // The history is kept even when no screen has made its controller yet: a new one
        // loads everything once, a loaded one takes the new rows.
        auto *history = Registry::put<HistoryController>();
        for (const TransaksiClientMasuk &masuk : semua)
            history->terimaPenjualan(masuk.idTransaksi);
        if (auto *products = Registry::find<ProductController>()) // the sales took stock
            products->terimaBarangBerubah(idBarang);
        Console::line(QStringLiteral("🔄 Beranda, Pos, dan Riwayat Master sukses di-refresh!"));
    });
}

} // namespace FeatureWiring
