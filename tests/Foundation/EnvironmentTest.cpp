/*
 * Tests Environment's lookup, setting and removal of process variables. It also tests the Scoped
 * guard, which sets a value (or removes the variable for nullopt) and restores the earlier state
 * when its scope ends, even when guards nest. Finally it checks that names no variable can have
 * are never found.
 */
#include "Platform/Foundation/Environment.h"

#include <gtest/gtest.h>

using foundation::Environment;

TEST(Environment, LooksUpSetsAndRestoresVariables)
{
    const std::string name = "VELMORA_ENVIRONMENT_TEST";
    Environment::unset(name);
    EXPECT_EQ(Environment::value(name), std::nullopt);
    {
        Environment::Scoped scoped(name, "");
        // Scoped with an empty text creates the variable with an empty value.
        EXPECT_EQ(Environment::value(name), ""); // empty is a value, not a missing variable
        // This set happens inside the guard's scope, so the guard's end undoes it too: the
        // variable is missing again afterwards.
        Environment::set(name, "1");
        EXPECT_EQ(Environment::value(name), "1");
        EXPECT_EQ(Environment::all().at(name), "1");
        {
            Environment::Scoped inner(name, std::nullopt);
            EXPECT_EQ(Environment::value(name), std::nullopt);
        }
        EXPECT_EQ(Environment::value(name), "1");
    }
    EXPECT_EQ(Environment::value(name), std::nullopt);
    EXPECT_FALSE(Environment::all().contains(name));
}

TEST(Environment, NamesThatCannotBeVariablesAreNeverFound)
{
    // A name holding '=' or an empty name must not create a variable, not even one named "A" with
    // value "B=x".
    Environment::set("A=B", "x");
    Environment::set("", "x");
    EXPECT_EQ(Environment::value("A=B"), std::nullopt);
    EXPECT_EQ(Environment::value("A"), std::nullopt);
    EXPECT_EQ(Environment::value(""), std::nullopt);
}
