package com.example.greeter;

import org.apache.commons.lang3.StringUtils;

/** Greets whoever the arguments name, with a little help from a dependency. */
public final class Main {
    private Main() {}

    public static void main(String[] args) {
        final String who = args.length == 0 ? "world" : String.join(" ", args);
        System.out.println("Hello, " + StringUtils.capitalize(who) + "!");
    }
}
