// A memo of each entity's parent. An entity's parent is found by walking back along its
// siblings to the first, whose `up` is the parent: a craft's hardpoints sit late among dozens of
// parts, and the walk, a cache miss a sibling, ran for every weapon's mount every frame. The memo
// keeps the answer with the `up` it was found through; whatever changes which chain an entity
// hangs in forgets the entity's memo (linking, unlinking, making and recycling it, and orphaning
// a released parent's children).
#pragma once

struct Entity;

// Forgets what the memo holds for the entity.
void EntityParent_Forget(const Entity* e);
// Forgets it for the entity and each sibling after it (a chain of children cut loose).
void EntityParent_ForgetChain(const Entity* first);
// Forgets everything (tests, a world torn down).
void EntityParent_ForgetAll();
