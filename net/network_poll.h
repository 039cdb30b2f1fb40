#pragma once

// One turn of the stack: every frame waiting is taken through input, connection timers and
// pending output are served, and the turn ends in idleHook.
void networkPoll();
