#pragma once
// Every heap allocation of the test program goes through a counting operator new, so a test can
// show that a path allocates nothing: compare TestAllocations() before and after it.
long TestAllocations();
