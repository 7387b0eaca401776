#pragma once
// A gun's effects (casing, muzzle flash and smoke, tracer, shake and kickback) and the impacts
// its rounds leave, as data assets.
#include "platform/fields.h"

class GunEffectConfig final : public DataAsset {
public:
    TemplateRef EjectEffect, MuzzleFlash, MuzzleSmoke, BulletPrefab;
    bool StickBullet = false;  // a tracer that stops in a body part or the ground stays there
    float CameraShakeAmount = 0.02f;
    float KickBackDistance = 0.15f;

    void Inspect(Fields& f) override {
        f("EjectEffect", EjectEffect);
        f("MuzzleFlash", MuzzleFlash);
        f("MuzzleSmoke", MuzzleSmoke);
        f("BulletPrefab", BulletPrefab);
        f("StickBullet", StickBullet);
        f("CameraShakeAmount", CameraShakeAmount);
        f("KickBackDistance", KickBackDistance);
    }
};

class GunImpactConfig final : public DataAsset {
public:
    TemplateRef GroundImpact, BloodWallSplash, Wound, BloodDrops, BloodMush, BloodMushFinisher, BloodCascade;
    float WoundSpawnChance = 1.f;
    float BloodDropsSpawnChance = 0.9f;
    float BloodMushSpawnChance = 1.f;
    float BloodMushFinisherSpawnChance = 1.f;
    float BloodCascadeSpawnChance = 0.9f;

    void Inspect(Fields& f) override {
        f("GroundImpact", GroundImpact);
        f("BloodWallSplash", BloodWallSplash);
        f("Wound", Wound);
        f("BloodDrops", BloodDrops);
        f("BloodMush", BloodMush);
        f("BloodMushFinisher", BloodMushFinisher);
        f("BloodCascade", BloodCascade);
        f("WoundSpawnChance", WoundSpawnChance);
        f("BloodDropsSpawnChance", BloodDropsSpawnChance);
        f("BloodMushSpawnChance", BloodMushSpawnChance);
        f("BloodMushFinisherSpawnChance", BloodMushFinisherSpawnChance);
        f("BloodCascadeSpawnChance", BloodCascadeSpawnChance);
    }
};
