#pragma once
// The engine's own component types, registered with the asset loader under the names scenes and
// templates use. The game registers its own types after these.

// Idempotent.
void RegisterPlatformTypes();
