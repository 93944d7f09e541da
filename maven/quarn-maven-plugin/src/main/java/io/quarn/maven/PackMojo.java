package io.quarn.maven;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.apache.maven.artifact.Artifact;
import org.apache.maven.plugin.AbstractMojo;
import org.apache.maven.plugin.MojoExecutionException;
import org.apache.maven.plugin.MojoFailureException;
import org.apache.maven.plugins.annotations.Component;
import org.apache.maven.plugins.annotations.LifecyclePhase;
import org.apache.maven.plugins.annotations.Mojo;
import org.apache.maven.plugins.annotations.Parameter;
import org.apache.maven.plugins.annotations.ResolutionScope;
import org.apache.maven.project.MavenProject;
import org.apache.maven.project.MavenProjectHelper;

/**
 * Builds a quarn launcher for the project: its jar and its runtime
 * dependencies become payload files, the launch settings come from the
 * quarn configuration file (with Maven properties substituted) and from the
 * POM, and the launcher is attached to the build as an {@code exe}.
 */
@Mojo(name = "pack", defaultPhase = LifecyclePhase.PACKAGE, requiresDependencyResolution = ResolutionScope.RUNTIME,
      threadSafe = true)
public class PackMojo extends AbstractMojo {

    /** The quarn configuration (TOML); without it, the POM's settings alone. */
    @Parameter(property = "quarn.configuration", defaultValue = "${project.basedir}/quarn.toml")
    private File configuration;

    /** The launcher to write. */
    @Parameter(property = "quarn.output", defaultValue = "${project.build.directory}/${project.build.finalName}.exe")
    private File outputFile;

    /** x64 (64-bit Java) or x86 (32-bit Java); default: the configuration's. */
    @Parameter(property = "quarn.architecture")
    private String architecture;

    /**
     * The main class; wins over the configuration's. Without either, quarn-pack
     * takes the Main-Class of the project's jar, which goes first in the payload.
     */
    @Parameter(property = "quarn.mainClass")
    private String mainClass;

    /**
     * Any key of the configuration, which wins over the file's: an element
     * name such as {@code icon} or {@code version.productName}, and its
     * value. true, false, numbers and values that start with [, { or " are
     * taken as TOML; anything else as text.
     */
    @Parameter
    private Map<String, String> keys = new LinkedHashMap<>();

    /** The project's jar and its runtime dependencies become payload files. */
    @Parameter(property = "quarn.includeDependencies", defaultValue = "true")
    private boolean includeDependencies;

    /** Another quarn-pack to run instead of the one the plugin carries. */
    @Parameter(property = "quarn.pack")
    private File quarnPack;

    /** Attach the launcher to the build (type exe), so that install and deploy take it. */
    @Parameter(property = "quarn.attach", defaultValue = "true")
    private boolean attach;

    @Parameter(property = "quarn.skip", defaultValue = "false")
    private boolean skip;

    @Parameter(defaultValue = "${project}", readonly = true, required = true)
    private MavenProject project;

    @Component
    private MavenProjectHelper projectHelper;

    private static final String[] STUBS = {
        "quarn-stub.exe", "quarn-stub64.exe", "quarn-stub-console.exe", "quarn-stub64-console.exe"};

    @Override
    public void execute() throws MojoExecutionException, MojoFailureException {
        if (skip) {
            getLog().info("quarn: skipped");
            return;
        }
        final File work = new File(project.getBuild().getDirectory(), "quarn");
        final File program = quarnPack != null ? quarnPack : unpackQuarnPack(new File(work, "bin"));
        final File config = configuration.isFile() ? configuration : emptyConfiguration(work);

        // Everything but the program and its command goes through an
        // argument file, one argument a line: Windows gives a program its
        // arguments as one command line, which ProcessBuilder quotes only
        // around blanks, so quotes inside a value would not arrive.
        final List<String> settings = new ArrayList<>();
        settings.add(config.getAbsolutePath());
        settings.add("-o");
        settings.add(outputFile.getAbsolutePath());
        if (config != configuration) {
            // Paths given in the POM are the project's.
            settings.add("--relative-to");
            settings.add(project.getBasedir().getAbsolutePath());
        }
        if (architecture != null && !architecture.isEmpty()) {
            settings.add("--architecture");
            settings.add(architecture);
        }
        for (Map.Entry<String, String> property : properties().entrySet()) {
            settings.add("--property");
            settings.add(property.getKey() + "=" + property.getValue());
        }
        final String fileVersion = fileVersionOf(project.getVersion());
        if (fileVersion != null) {
            settings.add("--default");
            settings.add("version.fileVersion=" + tomlString(fileVersion));
            settings.add("--default");
            settings.add("version.productVersion=" + tomlString(project.getVersion()));
        }
        if (mainClass != null && !mainClass.isEmpty()) {
            settings.add("--set");
            settings.add("mainClass=" + tomlString(mainClass));
        }
        settings.add("--settings-origin");
        settings.add("<keys>");
        for (Map.Entry<String, String> key : keys.entrySet()) {
            settings.add("--set");
            settings.add(key.getKey() + "=" + tomlValue(key.getValue()));
        }
        if (includeDependencies) {
            for (File jar : payloadJars(new File(work, "payload"))) {
                settings.add("--payload");
                settings.add(jar.getAbsolutePath());
            }
        }
        final File argumentFile = new File(work, "quarn-pack.args");
        writeArguments(argumentFile, settings);
        final List<String> invocation = new ArrayList<>();
        invocation.add(program.getAbsolutePath());
        invocation.add("build");
        invocation.add("@" + argumentFile.getAbsolutePath());
        run(invocation, settings);
        if (attach) projectHelper.attachArtifact(project, "exe", null, outputFile);
    }

    /**
     * The project's jar first, then each runtime dependency that is a jar.
     * A payload file is named by its file name, so a dependency whose name
     * another one already has (the same artifact id in two groups) is
     * copied into {@code renamed} under its group's name.
     */
    private List<File> payloadJars(File renamed) throws MojoExecutionException {
        final List<File> jars = new ArrayList<>();
        final File own = project.getArtifact().getFile();
        if (own == null || !own.isFile() || !own.getName().endsWith(".jar")) {
            throw new MojoExecutionException("quarn: the project has no jar to pack yet: bind the goal 'pack' to the "
                    + "package phase (its default), after the jar is made, or set includeDependencies to false");
        }
        jars.add(own);
        final Set<String> names = new HashSet<>();
        names.add(own.getName().toLowerCase(Locale.ROOT));
        for (Artifact artifact : project.getArtifacts()) {
            final String scope = artifact.getScope();
            final boolean runtime = Artifact.SCOPE_COMPILE.equals(scope) || Artifact.SCOPE_RUNTIME.equals(scope);
            final File file = artifact.getFile();
            if (!runtime || !"jar".equals(artifact.getType()) || file == null || !file.isFile()) continue;
            if (names.add(file.getName().toLowerCase(Locale.ROOT))) {
                jars.add(file);
                continue;
            }
            String name = artifact.getGroupId() + "." + file.getName();
            for (int n = 2; !names.add(name.toLowerCase(Locale.ROOT)); ++n) {
                name = artifact.getGroupId() + "." + n + "." + file.getName();
            }
            final File copy = new File(renamed, name);
            try {
                Files.createDirectories(renamed.toPath());
                Files.copy(file.toPath(), copy.toPath(), StandardCopyOption.REPLACE_EXISTING);
            } catch (IOException failure) {
                throw new MojoExecutionException("quarn: cannot copy " + file + " to " + copy + ": "
                        + failure.getMessage(), failure);
            }
            getLog().info("quarn: " + artifact.getGroupId() + ":" + artifact.getArtifactId() + " is packed as " + name
                    + ", as another payload file is named " + file.getName());
            jars.add(copy);
        }
        return jars;
    }

    /**
     * The argument file: UTF-8, one argument a line, as it stands. A line
     * break inside a value cannot be given that way and becomes a blank.
     */
    static void writeArguments(File file, List<String> arguments) throws MojoExecutionException {
        final StringBuilder text = new StringBuilder();
        for (String argument : arguments) {
            text.append(argument.replaceAll("\\R", " ")).append('\n');
        }
        try {
            Files.createDirectories(file.getParentFile().toPath());
            Files.write(file.toPath(), text.toString().getBytes(StandardCharsets.UTF_8));
        } catch (IOException failure) {
            throw new MojoExecutionException("quarn: cannot write " + file + ": " + failure.getMessage(), failure);
        }
    }

    /** What ${NAME} in the configuration file stands for. */
    private Map<String, String> properties() {
        final Map<String, String> values = new LinkedHashMap<>();
        for (String name : project.getProperties().stringPropertyNames()) {
            values.put(name, project.getProperties().getProperty(name));
        }
        values.put("project.groupId", project.getGroupId());
        values.put("project.artifactId", project.getArtifactId());
        values.put("project.version", project.getVersion());
        values.put("project.name", project.getName() != null ? project.getName() : project.getArtifactId());
        if (project.getDescription() != null) values.put("project.description", project.getDescription());
        values.put("project.basedir", project.getBasedir().getAbsolutePath());
        values.put("project.build.directory", project.getBuild().getDirectory());
        values.put("project.build.finalName", project.getBuild().getFinalName());
        return values;
    }

    /** The numbers a Windows file version holds: 1.4.2-SNAPSHOT gives 1.4.2.0. */
    static String fileVersionOf(String version) {
        final Matcher numbers = Pattern.compile("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?(?:\\.(\\d+))?").matcher(
                version == null ? "" : version);
        if (!numbers.find()) return null;
        final StringBuilder out = new StringBuilder();
        for (int group = 1; group <= 4; ++group) {
            final String part = numbers.group(group);
            final long value = part == null ? 0 : Long.parseLong(part.length() > 6 ? "999999" : part);
            if (value > 65535) return null;
            if (group > 1) out.append('.');
            out.append(value);
        }
        return out.toString();
    }

    static String tomlString(String text) {
        final StringBuilder out = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            if (c == '"' || c == '\\') {
                out.append('\\').append(c);
            } else if (c < 0x20 || c == 0x7F) {
                out.append(String.format(Locale.ROOT, "\\u%04X", (int) c));
            } else {
                out.append(c);
            }
        }
        return out.append('"').toString();
    }

    static String tomlValue(String value) {
        final String text = value == null ? "" : value.trim();
        if (text.equals("true") || text.equals("false") || text.matches("[+-]?\\d+")
                || text.startsWith("[") || text.startsWith("{") || text.startsWith("\"")) {
            return text;
        }
        return tomlString(value == null ? "" : value);
    }

    private File emptyConfiguration(File work) throws MojoExecutionException {
        final File file = new File(work, "quarn.toml");
        try {
            Files.createDirectories(work.toPath());
            Files.write(file.toPath(), "# Only the POM's settings: see the plugin's keys.\n".getBytes(StandardCharsets.UTF_8));
        } catch (IOException failure) {
            throw new MojoExecutionException("quarn: cannot write " + file + ": " + failure.getMessage(), failure);
        }
        return file;
    }

    /** The quarn-pack for this build machine, with the stubs beside it. */
    private File unpackQuarnPack(File directory) throws MojoExecutionException {
        final String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
        final String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
        final boolean x64 = arch.equals("amd64") || arch.equals("x86_64");
        final String carried;
        final String name;
        if (x64 && os.startsWith("linux")) {
            carried = "quarn-pack-linux-x64";
            name = "quarn-pack";
        } else if (x64 && os.startsWith("windows")) {
            carried = "quarn-pack.exe";
            name = "quarn-pack.exe";
        } else {
            throw new MojoExecutionException("quarn: the plugin carries quarn-pack for Linux x86-64 and Windows x64 "
                    + "only, and this build runs on " + System.getProperty("os.name") + " " + arch
                    + ": build quarn-pack for it and name it with <quarnPack> (or -Dquarn.pack=PATH)");
        }
        final File program = new File(directory, name);
        try {
            Files.createDirectories(directory.toPath());
            copyResource(carried, program);
            for (String stub : STUBS) copyResource(stub, new File(directory, stub));
        } catch (IOException failure) {
            throw new MojoExecutionException("quarn: cannot unpack quarn-pack into " + directory + ": "
                    + failure.getMessage(), failure);
        }
        if (!program.setExecutable(true)) getLog().warn("quarn: cannot make " + program + " executable");
        return program;
    }

    private void copyResource(String name, File target) throws IOException {
        try (InputStream in = PackMojo.class.getResourceAsStream("bin/" + name)) {
            if (in == null) throw new IOException("the plugin lacks " + name);
            Files.copy(in, target.toPath(), StandardCopyOption.REPLACE_EXISTING);
        }
    }

    private void run(List<String> command, List<String> arguments) throws MojoExecutionException, MojoFailureException {
        getLog().debug("quarn: " + String.join(" ", command) + ", holding: " + String.join(" ", arguments));
        final Process process;
        try {
            process = new ProcessBuilder(command).redirectErrorStream(false).start();
        } catch (IOException failure) {
            throw new MojoExecutionException("quarn: cannot start " + command.get(0) + ": " + failure.getMessage(),
                    failure);
        }
        final ByteArrayOutputStream errors = new ByteArrayOutputStream();
        final Thread errorReader = new Thread(() -> copy(process.getErrorStream(), errors));
        errorReader.start();
        final ByteArrayOutputStream output = new ByteArrayOutputStream();
        copy(process.getInputStream(), output);
        final int code;
        try {
            code = process.waitFor();
            errorReader.join();
        } catch (InterruptedException interrupted) {
            process.destroy();
            Thread.currentThread().interrupt();
            throw new MojoExecutionException("quarn: interrupted", interrupted);
        }
        final String out = new String(output.toByteArray(), StandardCharsets.UTF_8).trim();
        final String err = new String(errors.toByteArray(), StandardCharsets.UTF_8).trim();
        if (!out.isEmpty()) getLog().info(out);
        if (code != 0) {
            for (String line : err.split("\\R")) getLog().error(line);
            throw new MojoFailureException(err.isEmpty() ? "quarn-pack failed with exit code " + code : err);
        }
        if (!err.isEmpty()) getLog().warn(err);
    }

    private static void copy(InputStream in, ByteArrayOutputStream out) {
        final byte[] buffer = new byte[8192];
        try {
            for (int n; (n = in.read(buffer)) > 0;) out.write(buffer, 0, n);
        } catch (IOException ignored) {
            // The process ended; what was read stays.
        }
    }
}
