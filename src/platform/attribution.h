#pragma once
// The attribution SDK as the game calls it: started once with the app's token and environment,
// then told every ad's revenue. The local backend logs every call and records it through
// SdkEvents; it sends nothing anywhere.
#include "platform/object.h"

#include <memory>
#include <string>
#include <string_view>

enum class AttributionEnvironment { Sandbox, Production };
std::string_view ToString(AttributionEnvironment environment);

struct AttributionConfig {
    std::string appToken;
    AttributionEnvironment environment = AttributionEnvironment::Sandbox;
};

struct AttributionAdRevenue {
    std::string source;    // the ad SDK that earned it
    double revenue = 0.0;
    std::string currency;  // "USD"
    std::string network;
    std::string adUnit;
    std::string placement;
};

class Attribution {
public:
    virtual ~Attribution() = default;
    virtual void Start(const AttributionConfig& config) = 0;
    virtual bool IsStarted() const = 0;
    virtual void TrackAdRevenue(const AttributionAdRevenue& revenue) = 0;

    // The process-wide service (a local backend until one is installed).
    static Attribution& Get();
    // Installs `backend` (nullptr: a fresh local backend).
    static void Use(std::unique_ptr<Attribution> backend);
};

std::unique_ptr<Attribution> MakeLocalAttribution();

// The SDK's scene component: its editor settings (only the environment is read).
class AttributionComponent final : public Component {
public:
    AttributionEnvironment environment = AttributionEnvironment::Sandbox;
    // Fields: environment ("Sandbox" or "Production").
    void Inspect(Fields& f) override;
};
