// A clean entity layer on the headless platform, for fixtures of the world and object tests.
#pragma once
#include <vector>

struct Entity;
class GameObject;
class GameObjectClass;

void ResetWorldForTest();

// Takes down a hand-made world: deletes each of the objects that still holds its pool slot
// (one a test already deleted is passed over), frees the object grid and the class lists,
// removes every entity and releases the test's own roots still alive, deletes the test's
// classes, destroys the teams and forgets the user.
void TearDownWorldForTest(const std::vector<GameObject*>& objects, const std::vector<Entity*>& roots,
                          const std::vector<GameObjectClass*>& classes);
