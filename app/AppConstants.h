// The program's build-time constants besides the install-location lookup's
// (settings/ProductSettings.h).
#pragma once

// The RCDATA resource holding the payload, packed from the content file at
// build time.
inline constexpr char PayloadResourceName[] = "SCR2";
// The file the payload is decoded into, in the game's directory.
inline constexpr char PayloadFileName[] = "zq_scr2.mbl";
// Held for the life of the process; a second copy finds it taken.
inline constexpr char InstanceMutexName[] = "QRV_SETUP";
