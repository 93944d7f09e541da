package demo;

/** The example application that the demo launcher carries. */
public final class Hello {
    private Hello() {}

    public static void main(String[] args) {
        System.out.println("Hello from the quarn demo application.");
        System.out.println("Java " + System.getProperty("java.version") + ", "
                + args.length + " argument(s)" + (args.length > 0 ? ": " + String.join(" ", args) : ""));
        if (Boolean.getBoolean("quarn.manualJre")) {
            System.out.println("The runtime was chosen by hand (/manual).");
        }
    }
}
