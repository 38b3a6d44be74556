// The entity layer's entries of the world seam, through which the game-state loop and the
// subsystem registry reach it.
#include "Objkr/animobj.h"
#include "Objkr/bspcache.h"
#include "Objkr/classfnc.h"
#include "Objkr/entity.h"
#include "Objkr/entitysvc.h"
#include "Objkr/geometry.h"
#include "Objkr/rendersettings.h"
#include "core/seams/world.h"

void Objkr_InstallWorldSeam() {
    WorldSeam& s = Seam_World();
    s.entitiesAddNotify = [](EntityNotifyFn fn) { Entities_AddNotify(fn); };
    s.entitiesAddRemoveNotify = [](EntityNotifyFn fn) { Entities_AddRemoveNotify(fn); };
}
